#pragma once

#include "ordering/menu_product.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

// The upsell step after an add: a green "added to cart" banner that slides in and out by itself,
// the suggested products as a grid of cards, and "Skip". A tapped card goes back to the opener,
// which decides what follows; the sheet neither waits for it nor closes itself.
class SuggestionsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shown through SuggestionsSheetState::show")

    Q_PROPERTY(QString bannerText READ bannerText CONSTANT)
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    // The banner is part of the sheet ...
    Q_PROPERTY(bool showBanner READ showBanner NOTIFY bannerChanged)
    // ... and slides into place while this holds, out of sight when it no longer does.
    Q_PROPERTY(bool bannerIn READ bannerIn NOTIFY bannerChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)

public:
    // A tapped card's product, with the sheet's route so that the opener can close it.
    using SelectHandler = std::function<void(const MenuProductPtr&, int sheetRouteId)>;

    static constexpr std::chrono::seconds bannerHold{3};

    SuggestionsSheetState(QList<MenuProductPtr> suggestions, QString addedProductName, SelectHandler onSelect,
                          QObject* parent = nullptr);

    // Shows the sheet over the current route and returns at once.
    static void show(QList<MenuProductPtr> suggestions, QString addedProductName, SelectHandler onSelect);

    QString bannerText() const;
    QVariantList cards() const;
    bool showBanner() const { return m_showBanner; }
    bool bannerIn() const { return m_bannerIn; }
    QColor brandColor() const;

    void setRouteId(int routeId) { m_routeId = routeId; }

    // The view's first frame is drawn: the banner slides in and is held for bannerHold.
    Q_INVOKABLE void triggerBanner();
    // The banner has slid out of sight.
    Q_INVOKABLE void bannerSlidOut();
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void skip();

signals:
    void bannerChanged();
    void brandColorChanged();

private:
    QList<MenuProductPtr> m_suggestions;
    QString m_addedProductName;
    SelectHandler m_onSelect;
    int m_routeId = -1;
    bool m_showBanner = false;
    bool m_bannerIn = false;
    QTimer m_bannerTimer;
};
