#pragma once

#include "ui/text_editing_controller.h"

#include "shell/navigator.h"
#include "core/base/json.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace control_panel_pin_dialog {

// The staff entry behind every logo long press and the offline overlay's logo target: checks that
// the kiosk is enrolled, asks for a staff PIN and opens the control panel with the idle timer
// paused. The offline overlay stays away until it ends. Callers do not wait for it.
QCoro::Task<> showControlPanelPin(QObject* context);

// The PIN sheet as a route; it closes with true when a PIN was accepted. With verifyOnline false it
// only compares against the stored PIN hashes (the activation screen's settings gate).
Navigator::Route pinSheetRoute(const QString& kioskName, bool verifyOnline = true);

// The permission map a role gets from its stored permissions, else its offline default.
QCoro::Task<Json> permissionsForRole(QString role);
// The offline defaults: Admin every section, Staff only "order_logs" and "orders".
Json defaultPermissions(const QString& role);
// The permissions member of a successful reply as a new map; none when it gives no map or list.
std::optional<Json> parsePermissions(const Json& permissions);
// The reply without any field, at any depth, whose name holds pin, token, password, secret or key.
Json redacted(const Json& reply);

}  // namespace control_panel_pin_dialog

// The staff PIN sheet: a role switch, four PIN boxes fed by the numeric keypad, auto-submit on the
// fourth digit, a check with the backend, and the offline check against the stored PIN hash when
// the request did not reach the backend.
class ControlPanelPinDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(QString kioskName MEMBER m_kioskName NOTIFY kioskNameChanged)
    Q_PROPERTY(bool verifyOnline MEMBER m_verifyOnline NOTIFY verifyOnlineChanged)
    Q_PROPERTY(TextEditingController* pinController READ pinController CONSTANT)
    Q_PROPERTY(QString pin READ pin NOTIFY pinChanged)
    Q_PROPERTY(QString role READ role NOTIFY roleChanged)
    // Empty hides the error box.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QColor brandColor READ brandColor CONSTANT)
    Q_PROPERTY(QString vendorBranchLine READ vendorBranchLine CONSTANT)

public:
    static inline const QString adminRole = QStringLiteral("admin");
    static inline const QString staffRole = QStringLiteral("staff");

    explicit ControlPanelPinDialogState(QObject* parent = nullptr);

    TextEditingController* pinController() const { return m_pinController; }
    QString pin() const { return m_pin; }
    QString role() const { return m_role; }
    QString errorText() const { return m_errorText; }
    bool submitting() const { return m_submitting; }
    QColor brandColor() const;
    QString vendorBranchLine() const;

    Q_INVOKABLE void setRole(const QString& role);
    // The Submit control; typing the fourth character starts it too.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

    QCoro::Task<> _submit();

signals:
    void routeIdChanged();
    void kioskNameChanged();
    void verifyOnlineChanged();
    void pinChanged();
    void roleChanged();
    void errorTextChanged();
    void submittingChanged();

private:
    void onTextChanged();
    void setPin(const QString& pin);
    void setErrorText(const QString& text);
    void setSubmitting(bool submitting);
    void clearPin();
    void close(bool accepted);
    QCoro::Task<> checkOffline(QString pin, QString role);

    int m_routeId = -1;
    QString m_kioskName;
    bool m_verifyOnline = true;
    TextEditingController* m_pinController;
    QString m_pin;
    QString m_role = adminRole;
    QString m_errorText;
    bool m_submitting = false;
};
