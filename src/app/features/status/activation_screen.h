#pragma once

#include "ui/text_editing_controller.h"

#include "core/base/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

// Enrols the kiosk with the backend: staff type the activation code on the on-screen keyboard, the
// screen sends it with the device id, and the reply (configuration and API token) becomes the new
// session. Success leads to home with the control panel on top.
class ActivationScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TextEditingController* codeController READ codeController CONSTANT)
    // Mirrors the code field's focus; the on-screen keyboard shows while it is set.
    Q_PROPERTY(bool fieldHasFocus READ fieldHasFocus WRITE setFieldHasFocus NOTIFY fieldHasFocusChanged)
    Q_PROPERTY(bool requestRunning READ requestRunning NOTIFY requestRunningChanged)
    // Empty while no error is shown.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit ActivationScreenState(QObject* parent = nullptr);

    TextEditingController* codeController() const { return m_codeController; }
    bool fieldHasFocus() const { return m_fieldHasFocus; }
    void setFieldHasFocus(bool focus);
    bool requestRunning() const { return m_requestRunning; }
    QString errorText() const { return m_errorText; }

    // Run by the "Activate" button, the field's submit action and the keyboard's return key.
    Q_INVOKABLE void activate();
    // The power icon's long press: the system settings, behind a staff PIN when one is stored.
    Q_INVOKABLE void openSystemSettings();

    QCoro::Task<> _activate();
    QCoro::Task<> _openSystemSettings();
    // Whether a reply counts as an enrolment: status 200 and one of the backend's success marks.
    static bool isSuccessReply(int status, const Json& body);
    // The backend's "message", "error" or "msg", else the generic refusal text.
    static QString refusalText(const Json& body);

signals:
    void fieldHasFocusChanged();
    void requestRunningChanged();
    void errorTextChanged();

private:
    void setRequestRunning(bool running);
    void setErrorText(const QString& text);
    QCoro::Task<> enrol(QString code);

    TextEditingController* m_codeController;
    bool m_fieldHasFocus = false;
    bool m_requestRunning = false;
    QString m_errorText;
};
