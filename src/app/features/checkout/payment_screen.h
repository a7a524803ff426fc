#pragma once

#include "payments/payment_terminal.h"
#include "shell/navigator.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// What the checkout hands the card payment screen: the running terminal and the header's amount.
struct PaymentScreen
{
    QPointer<PaymentTerminal> terminal;
    QString currencySymbol;
    QString amountText;

    // "Payment - Worldpay Card Terminal" and its Teya and Dojo twins: a full-screen route.
    Navigator::Route route() const;
};
Q_DECLARE_METATYPE(PaymentScreen)

// The card payment screen that the three providers share: which step view shows, the header's
// logo, test badge and amount, the offline banner, the texts of the step views and the failure
// view's buttons. The terminal runs the payment; PaymentScreen.qml only lays out and animates.
class PaymentScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant screen READ screenVariant WRITE setScreenVariant NOTIFY screenChanged)
    Q_PROPERTY(PaymentTerminal* terminal READ terminal NOTIFY screenChanged)
    // Worldpay's own look: smaller, in its dark blue.
    Q_PROPERTY(bool worldpayLook READ worldpayLook NOTIFY screenChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY brandingChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandingChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY brandingChanged)
    Q_PROPERTY(bool testMode READ testMode NOTIFY brandingChanged)
    Q_PROPERTY(QString amountPillText READ amountPillText NOTIFY screenChanged)
    // The banner over the bottom: the kiosk is offline, or the card provider does not answer.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY offlineChanged)

    // "connecting", "waiting", "processing", "refresh", "prompt", "presenting", "success", "failed".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    // The plain step views: the icon ("terminal", "send", "sync", "refresh", "card") and the message.
    Q_PROPERTY(QString stepIcon READ stepIcon NOTIFY changed)
    Q_PROPERTY(QString stepMessage READ stepMessage NOTIFY changed)
    Q_PROPERTY(bool stepCancelShown READ stepCancelShown NOTIFY changed)
    Q_PROPERTY(bool topCancelShown READ topCancelShown NOTIFY changed)
    Q_PROPERTY(QString presentTitle READ presentTitle NOTIFY changed)
    Q_PROPERTY(bool presentHintShown READ presentHintShown NOTIFY changed)
    Q_PROPERTY(QString successTitle READ successTitle NOTIFY changed)
    // The Worldpay prompt view's animation: "pin", "chip" or "card".
    Q_PROPERTY(QString promptAnimation READ promptAnimation NOTIFY changed)
    // The failure view: its look ("uncertain", "cancelled", "failed"), title, text (empty: none),
    // countdown line and buttons, left to right ("close", "cancel", "tryAgain", "settings").
    Q_PROPERTY(QString failedLook READ failedLook NOTIFY changed)
    Q_PROPERTY(QString failedTitle READ failedTitle NOTIFY changed)
    Q_PROPERTY(QString failedText READ failedText NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(QStringList failedButtons READ failedButtons NOTIFY changed)

public:
    explicit PaymentScreenState(QObject* parent = nullptr);

    QVariant screenVariant() const { return QVariant::fromValue(m_screen); }
    void setScreenVariant(const QVariant& screen);
    PaymentTerminal* terminal() const { return m_screen.terminal; }

    bool worldpayLook() const;
    QColor accent() const;
    QColor brandColor() const;
    QString logoUrl() const;
    bool testMode() const;
    QString amountPillText() const { return m_screen.currencySymbol + m_screen.amountText; }
    bool offline() const;
    QString offlineText() const;

    QString view() const;
    QString stepIcon() const;
    QString stepMessage() const;
    bool stepCancelShown() const;
    bool topCancelShown() const;
    QString presentTitle() const;
    bool presentHintShown() const;
    QString successTitle() const;
    QString promptAnimation() const;
    QString failedLook() const;
    QString failedTitle() const;
    QString failedText() const;
    QString countdownText() const;
    QStringList failedButtons() const;

    // The step views' "Cancel Payment": once, until the terminal answers.
    Q_INVOKABLE void cancelPayment();
    // A button of the failure view, by the names of failedButtons.
    Q_INVOKABLE void pressFailedButton(const QString& button);
    Q_INVOKABLE void cancelFromTop();
    Q_INVOKABLE void openStaffEntry();

signals:
    void screenChanged();
    void brandingChanged();
    void offlineChanged();
    void changed();

private:
    QString provider() const;
    bool is(const char* provider) const;
    // The terminal's status line; empty when it sent none.
    QString status() const;

    PaymentScreen m_screen;
};
