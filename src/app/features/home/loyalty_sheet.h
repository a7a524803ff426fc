#pragma once

#include "shell/navigator.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace loyalty_modal {

// Opens the "Are you a Loyalty Customer?" sheet over the caller and returns at once.
void showLoyaltyModal(QObject* context);
Navigator::Route route();

// Registers the customer as a guest with the configured greeting and keeps the guest reference (a
// non-empty one) and the coupons (always, an empty list without any) the backend hands out.
// Throws with the text to show.
QCoro::Task<> registerGuest();
// The same for a screen: a failure goes to the error handler with the screen, while it lives.
// True when the guest was registered.
QCoro::Task<bool> registerGuestFor(QObject* context);
// Drops the guest reference and coupons of the customer before, so nothing carries over.
QCoro::Task<> forgetPreviousCustomer();

}  // namespace loyalty_modal

// The loyalty question: "No" registers a guest and opens the order-type choice, "Yes" only closes
// the sheet.
class LoyaltySheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(bool isRegistering READ isRegistering NOTIFY isRegisteringChanged)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)

public:
    explicit LoyaltySheetState(QObject* parent = nullptr);

    bool isRegistering() const { return m_isRegistering; }
    QColor brandColor() const;

    Q_INVOKABLE void onNoTapped();
    Q_INVOKABLE void onYesTapped();

    QCoro::Task<> _onNoTapped();

signals:
    void routeIdChanged();
    void isRegisteringChanged();
    void brandColorChanged();

private:
    void setRegistering(bool registering);

    int m_routeId = -1;
    bool m_isRegistering = false;
};
