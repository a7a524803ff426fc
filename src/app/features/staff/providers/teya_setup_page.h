#pragma once

#include "core/base/json.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

// What the control panel does with the Teya terminal staff choose (Teya's terminal object with
// "store_id" added): stores it and makes Teya the kiosk's card provider. The terminal list waits
// until it is done before the set-up pages close. A type of its own, so that a page's variant
// property carries it.
struct TeyaTerminalConnected
{
    std::function<QCoro::Task<>(Json terminal)> run;
};
Q_DECLARE_METATYPE(TeyaTerminalConnected)

// Signs the kiosk in to Teya and leads staff to the store and terminal lists: first with the
// client's own grant (its token is stored, so the first payment finds one); when Teya refuses that
// grant for this client, through the device login, a QR code and a user code that staff approve
// on a phone while the page polls Teya. Neither the secret nor a token is ever shown or logged.
//
// Pushed by the control panel with: "clientId", "clientSecret", "accentColor", "currentTerminal"
// (the stored Teya terminal map, or null) and "connectAction" (a TeyaTerminalConnected), which the
// store list hands on to the terminal list. The chosen terminal goes to the connect action; once
// that is done the terminal list, the store list and this page close together. The route closes
// with null, also when staff leave by BACK or "Cancel" or the device login expires. The tokens
// are stored before the lists open; the terminal, the provider switch and the report to the
// backend are the connect action's.
class TeyaSetupPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(QString clientId MEMBER m_clientId NOTIFY credentialsChanged)
    Q_PROPERTY(QString clientSecret MEMBER m_clientSecret NOTIFY credentialsChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY accentColorChanged)
    Q_PROPERTY(QVariant currentTerminal MEMBER m_currentTerminal NOTIFY currentTerminalChanged)
    Q_PROPERTY(QVariant connectAction MEMBER m_connectAction NOTIFY connectActionChanged)
    // "auth" (connecting, or the error and "Retry") or "device_auth" (the device login).
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Empty hides the error box.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString userCode READ userCode NOTIFY changed)
    // The QR code as an image address; empty when none came or it did not decode.
    Q_PROPERTY(QString qrImage READ qrImage NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)

public:
    static inline const QString authStep = QStringLiteral("auth");
    static inline const QString deviceAuthStep = QStringLiteral("device_auth");

    explicit TeyaSetupPageState(QObject* parent = nullptr);

    QString step() const { return m_step; }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QString userCode() const { return m_userCode; }
    QString qrImage() const { return m_qrImage; }
    QString countdownText() const;
    int pollInterval() const { return m_pollInterval; }

    // On opening and on "Retry": the client's own grant first.
    Q_INVOKABLE void authenticate();
    // BACK and "Cancel": the page closes with null.
    Q_INVOKABLE void cancel();

    QCoro::Task<> _authenticate();
    QCoro::Task<> _startDeviceAuth();
    // The store list above this page, with the token; this page waits beneath it.
    void _fetchStores();

    // The QR text as image bytes: a data address's prefix dropped, the rest standard Base64;
    // empty when it does not decode.
    static QByteArray _qrBytes(const QString& qrCode);

signals:
    void routeIdChanged();
    void credentialsChanged();
    void accentColorChanged();
    void currentTerminalChanged();
    void connectActionChanged();
    void changed();

private:
    void readDeviceLogin(const Json& reply);
    void countdownTick();
    // Polls one interval after another, never two at once; Teya's "slow_down" adds 5 s.
    QCoro::Task<> _pollDeviceToken(int login);
    // Ends the device login's countdown and polling; answers still on their way are dropped.
    void stopDeviceLogin();
    void showFailure(const QString& text);
    void close();

    int m_routeId = -1;
    QString m_clientId;
    QString m_clientSecret;
    QColor m_accentColor;
    QVariant m_currentTerminal;
    QVariant m_connectAction;

    QString m_step = authStep;
    bool m_loading = false;
    QString m_errorText;
    QString m_accessToken;
    QString m_deviceCode;
    QString m_verificationUrl;
    QString m_userCode;
    QString m_qrImage;
    int m_pollInterval = 5;
    int m_expiresIn = 300;
    int m_elapsedSeconds = 0;
    QTimer m_countdownTimer;
    // Each device login counts one up; its poll stops when it is no longer the current one.
    int m_login = 0;
    // Each sign-in counts one up; an earlier one that ends late shows nothing over the current one.
    int m_attempt = 0;
};
