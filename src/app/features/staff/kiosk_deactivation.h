#pragma once

#include "core/base/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// The control panel's "Deactivate Kiosk": after a confirmation the kiosk settles its open card
// payments; any still open are counted in a second confirmation and reported to their order logs,
// since the session with their journal goes. Then it asks the backend to release it, drops its
// session and caches and starts over at activation. Shown only while the kiosk is online and the
// staff member's permissions allow it.
class KioskDeactivation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool deactivating READ deactivating NOTIFY deactivatingChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    explicit KioskDeactivation(QObject* parent = nullptr);

    bool deactivating() const { return m_deactivating; }
    bool available() const { return m_available; }

    // The button's tap: the confirmation sheet, and the deactivation on "Yes".
    Q_INVOKABLE void confirmDeactivate();
    QCoro::Task<> _confirmDeactivate();
    QCoro::Task<> _doDeactivate();

    // Whether the backend's answer releases the kiosk, read from its status: it deactivated the
    // kiosk (a successful reply), refused its token (401) or knows no such kiosk (404).
    static bool releasesKiosk(int status, const Json& reply);
    // The body: the stored activation code when there is one, else the empty object.
    static Json requestBody(const std::optional<Json>& session);
    // Forgets the enrolment: no polling, no session file, no cached menu, no staff login's
    // permissions or reports; then activation.
    static QCoro::Task<> resetKiosk();

signals:
    void deactivatingChanged();
    void availableChanged();
    // A failure to show in the panel's red snack.
    void failed(const QString& message);

private:
    void refreshAvailable();
    void setDeactivating(bool deactivating);

    bool m_deactivating = false;
    bool m_available = false;
};
