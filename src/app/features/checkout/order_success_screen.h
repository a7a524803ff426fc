#pragma once

#include "shell/navigator.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What the cart hands the order confirmation once the order is placed and both receipts were sent.
// The two print errors only decide whether a warning sheet shows; their texts are never shown.
struct OrderSuccessScreen
{
    QString orderNumber;
    double total = 0;
    QString paymentLabel;
    int countdownSeconds = 10;
    std::optional<QString> customerPrintError;
    std::optional<QString> kitchenPrintError;
    // Run once when the screen completes, with the screen's state as its context.
    std::function<QCoro::Task<>(QObject* context)> onComplete;

    // "Order Confirmed": slides in from the right and lets the first route show through beneath.
    Navigator::Route route() const;
};
Q_DECLARE_METATYPE(OrderSuccessScreen)

// The confirmation's state: the countdown back to the first route, the slide away before it ends,
// the print warnings, and the texts OrderSuccessScreen.qml lays out.
class OrderSuccessScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The OrderSuccessScreen the route carries; setting it starts the countdown.
    Q_PROPERTY(QVariant screen READ screenVariant WRITE setScreenVariant NOTIFY screenChanged)
    Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)

    Q_PROPERTY(QString orderNumber READ orderNumber NOTIFY screenChanged)
    Q_PROPERTY(QString paymentCaption READ paymentCaption NOTIFY screenChanged)
    // "Total Amount Due" at the counter, "Total Paid" for a card order.
    Q_PROPERTY(QString totalCaption READ totalCaption NOTIFY screenChanged)
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY screenChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY screenChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY logoUrlChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)
    // Fractions of the screen's width and height; the view slides there over slideMs.
    Q_PROPERTY(QPointF slideOffset READ slideOffset NOTIFY slideOffsetChanged)
    Q_PROPERTY(int slideMs READ slideMs CONSTANT)

public:
    static constexpr std::chrono::seconds tickInterval{1};
    static constexpr std::chrono::milliseconds slideDuration{500};

    explicit OrderSuccessScreenState(QObject* parent = nullptr);

    void setScreen(OrderSuccessScreen screen);
    QVariant screenVariant() const { return QVariant::fromValue(m_screen); }
    void setScreenVariant(const QVariant& screen);
    int routeId() const { return m_routeId; }
    void setRouteId(int routeId);

    QString orderNumber() const { return m_screen.orderNumber; }
    QString paymentCaption() const;
    QString totalCaption() const;
    QString currencySymbol() const;
    QString totalText() const;
    QString logoUrl() const;
    int countdown() const { return m_countdown; }
    QString countdownText() const;
    QPointF slideOffset() const { return m_slideOffset; }
    int slideMs() const;

    // Rotations in degrees of the three strokes beside the order number, top to bottom.
    Q_INVOKABLE QVariantList _buildAngleDecor(bool isLeft) const;
    // A tap on the countdown line.
    Q_INVOKABLE void complete();
    Q_INVOKABLE void openStaffEntry();

    // While its route is in the navigator (a view is destroyed a little after its route left).
    bool mounted() const;
    QCoro::Task<> _complete();

signals:
    void screenChanged();
    void routeIdChanged();
    void logoUrlChanged();
    void countdownChanged();
    void slideOffsetChanged();

private:
    void initState();
    void _tick();
    QCoro::Task<> _showPrintWarnings();

    OrderSuccessScreen m_screen;
    bool m_started = false;
    int m_routeId = -1;

    QTimer m_timer;
    int m_countdown = 0;
    bool m_completed = false;
    QPointF m_slideOffset;
};
