#pragma once

#include "shell/navigator.h"
#include "core/base/clock.h"
#include "core/base/json.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

// The first screen at every start and the one the kiosk returns to when it becomes active or open
// again. While its logo shows for at least 2.8 s it loads the session, fetches the configuration
// (logging in again with the device id when the token has expired), replays the previous run's
// crash record and reports the app version; then it replaces itself with the first real screen.
class SplashScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    // The outcome of loading: the session to start with (none: not activated or the session ended),
    // and whether the first screen is the out-of-order or the store-closed one.
    struct _ConfigResult {
        std::optional<Json> config;
        bool outOfOrder = false;
        bool storeClosed = false;
    };
    // The auto-login's answer: a loading outcome, the backend's refusal of the device ("rejected"),
    // or nothing usable.
    struct AutoLoginResult {
        enum class Kind { Nothing, Loaded, Rejected };
        Kind kind = Kind::Nothing;
        _ConfigResult loaded;
    };

    static constexpr Clock::Duration minimumShowTime{2800};
    static constexpr Clock::Duration crashReplayLimit{10000};
    static constexpr Clock::Duration configLimit{5000};
    static constexpr Clock::Duration autoLoginLimit{10000};

    explicit SplashScreenState(QObject* parent = nullptr);

    void classBegin() override {}
    // The loading starts once, when the screen is made.
    void componentComplete() override;

    QCoro::Task<> _loadAndNavigate();
    static QCoro::Task<_ConfigResult> _loadConfig(bool tryAutoLogin = true);
    static QCoro::Task<AutoLoginResult> _tryAutoLogin(Json session);
    static QCoro::Task<> _sendPendingCrash();
    static QCoro::Task<> _reportAppVersion();

    // The first screen for a loading outcome (reads the stored payment terminals when a session is
    // there). Setup mode: the control panel, reached through the staff PIN entry over home.
    struct FirstScreen {
        Navigator::Route route;
        bool setupMode = false;
    };
    static QCoro::Task<FirstScreen> _chooseFirstScreen(_ConfigResult result);
};
