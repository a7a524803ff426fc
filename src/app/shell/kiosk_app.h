#pragma once

#include "shell/navigator.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QQuickView;

// The root of the kiosk's UI. It shows the start-up error screen when the start-up recorded an
// error, and otherwise the root view with the splash screen as its first route. From then on it
// switches the kiosk between its states by itself: it listens to the configuration's status values
// and replaces the whole route stack with the matching screen, or lays the offline overlay over the
// screen. It also resets the idle timer on every pointer event, keeps ConfigVersion and the theme
// current, and names the top route for crash reports (the navigator's currentScreenName).
class KioskApp : public QObject
{
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Vantoro Kiosk");

    explicit KioskApp(QQuickView* view, QObject* parent = nullptr);

    // Builds the root once: the start-up error screen, or the kiosk with its first route, its four
    // status listeners, the pointer listener on the view (when one is given) and the configuration
    // version and theme feeds, all of which end with the app.
    void build();
    // Replaces whatever shows with the start-up error screen for the recorded start-up error.
    void showStartupError();

    // Replaces the whole route stack with one route under its name, with a 500 ms fade. It runs once
    // the current event is done (never inside the code that changed the status); while a payment or
    // an order placement is running the change is held until the flag clears. Of several changes in
    // a row the last one wins.
    void _navigateSafe(Navigator::Route route);
    // A route the app holds back until the payment flag clears.
    std::optional<Navigator::Route> heldRoute() const;

    void _onSessionExpired();
    void _onKioskInactiveChanged();
    void _onKioskClosedChanged();
    void _onInternetOfflineChanged();
    // The out-of-order screen is left through the splash screen as soon as the configuration says the
    // kiosk is active, whatever status value sent it there.
    void _onConfigUpdated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void executeNav();
    void onPaymentProcessingChanged();

    QPointer<QQuickView> m_view;
    std::optional<Navigator::Route> m_pendingRoute;
    bool m_navScheduled = false;
};
