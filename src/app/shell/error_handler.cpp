/*
 * Sorts failures into three outcomes and drives the overlay views through observable state. Both
 * handleError overloads end in handle, which raises the offline overlay, stays silent or shows the
 * error bar. Callbacks and the bypass flag sit in a private HandlerState, while ErrorHandlerState
 * holds what QML can watch and passes touches back to those callbacks. Whether the kiosk is
 * offline is kept in KioskConfig, so hiding the overlay does not end the offline spell.
 */
#include "shell/error_handler.h"

#include "core/config/kiosk_config.h"
#include "shell/navigator.h"
#include "core/backend/crash_report_service.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/error_text.h"

#include <QDebug>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

const QString kUnexpectedErrorText = QStringLiteral("An unexpected error occurred. Please try again.");
constexpr Clock::Duration kNoticeTime = 4s;
constexpr Clock::Duration kLongPressTime = 500ms;

// The state that QML cannot observe. Its defaults let a tap or a long press arrive before an owner
// has set the callback.
struct HandlerState {
    ErrorHandler::Action logoLongPressAction;
    ErrorHandler::Action homeResetIdle;
    ErrorHandler::StaffEntry staffEntry = [](QObject*) {
        qInfo().noquote() << "[ErrorHandler] Staff PIN entry is not available yet";
    };
    bool bypassingOffline = false;
};

HandlerState& handlerState()
{
    static HandlerState state;
    return state;
}

}  // namespace

bool ErrorHandler::isNetworkError(const std::exception& error)
{
    return error_text::isNetworkError(error);
}

QString ErrorHandler::getFriendlyError(const std::exception& error)
{
    return error_text::friendly(error);
}

QString ErrorHandler::getFriendlyError(const QString& errorText)
{
    return error_text::friendly(errorText);
}

void ErrorHandler::handle(QObject* context, const QString& text, bool networkError)
{
    if (!context)
        return;
    if (networkError) {
        // One report per offline spell; the report service de-duplicates on top of that.
        if (!KioskConfig::internetOffline()) {
            // Set before the report goes out, so a further failure finds the kiosk offline already
            // and sends no second report.
            KioskConfig::setInternetOffline(true);
            fireAndForget(CrashReportService::report(QStringLiteral("Network Error: ") + text,
                                                     QStringLiteral("network_error"), QStringLiteral("ErrorHandler")));
        }
        // Runs for each network failure, also when the flag was set earlier, because the overlay
        // may have been hidden since.
        showOfflinePopup(context);
        return;
    }
    if (text.contains(QLatin1String("Session expired")))
        return;
    const QString shown = error_text::withoutExceptionPrefixes(text).trimmed();
    ErrorHandlerState::instance()->showErrorBar(shown.isEmpty() ? kUnexpectedErrorText : shown);
}

void ErrorHandler::handleError(QObject* context, const std::exception& error)
{
    handle(context, QString::fromUtf8(error.what()), isNetworkError(error));
}

void ErrorHandler::handleError(QObject* context, const QString& errorText)
{
    handle(context, errorText, false);
}

void ErrorHandler::showOfflinePopup(QObject* context)
{
    // The context is only tested for null. While the bypass holds, the request is dropped here,
    // and setBypassingOffline makes up for it later.
    if (!context || handlerState().bypassingOffline)
        return;
    ErrorHandlerState::instance()->setOfflineOverlayVisible(true);
}

void ErrorHandler::hideOfflinePopup()
{
    ErrorHandlerState::instance()->setOfflineOverlayVisible(false);
}

bool ErrorHandler::offlinePopupShowing()
{
    return ErrorHandlerState::instance()->offlineOverlayVisible();
}

void ErrorHandler::setBypassingOffline(bool bypassing)
{
    // The flag must change first: showOfflinePopup reads it and would refuse to show while it is
    // still set. When the bypass ends during an offline spell, the overlay returns, provided the
    // navigator is attached.
    handlerState().bypassingOffline = bypassing;
    if (bypassing)
        hideOfflinePopup();
    else if (KioskConfig::internetOffline() && Navigator::instance()->isAttached())
        showOfflinePopup(Navigator::instance());
}

bool ErrorHandler::bypassingOffline()
{
    return handlerState().bypassingOffline;
}

void ErrorHandler::showOnlinePopup(QObject* context)
{
    if (!context)
        return;
    ErrorHandlerState* state = ErrorHandlerState::instance();
    // Starting a running timer restarts it, so a second notice after 3 s stays for a fresh 4 s, 7
    // s in all.
    state->m_onlineTimer.start(Clock::realMs(kNoticeTime));
    state->setOnlineNoticeVisible(true);
}

void ErrorHandler::setHomeResetIdle(Action action)
{
    handlerState().homeResetIdle = std::move(action);
}

void ErrorHandler::publishLogo(const QRectF& rect, Action longPressAction)
{
    // Stored before the rectangle, whose signal may make a view react at once. It is replaced even
    // when the rectangle is unchanged and no signal goes out.
    handlerState().logoLongPressAction = std::move(longPressAction);
    ErrorHandlerState::instance()->setLogoRect(rect);
}

QRectF ErrorHandler::logoRect()
{
    return ErrorHandlerState::instance()->logoRect();
}

void ErrorHandler::setStaffEntry(StaffEntry entry)
{
    // Must hold a callable: logoLongPressed runs it without testing for an empty one.
    handlerState().staffEntry = std::move(entry);
}

ErrorHandlerState::ErrorHandlerState(QObject* parent)
    : QObject(parent)
{
    m_onlineTimer.setSingleShot(true);
    connect(&m_onlineTimer, &QTimer::timeout, this, [this] { setOnlineNoticeVisible(false); });
    m_errorBarTimer.setSingleShot(true);
    connect(&m_errorBarTimer, &QTimer::timeout, this, [this] {
        m_errorBarVisible = false;
        emit errorBarChanged();
    });
}

ErrorHandlerState* ErrorHandlerState::instance()
{
    static auto* state = new ErrorHandlerState;
    return state;
}

ErrorHandlerState* ErrorHandlerState::create(QQmlEngine*, QJSEngine*)
{
    // The engine would otherwise own the singleton and could delete it, while C++ code keeps using
    // the pointer from instance().
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

int ErrorHandlerState::longPressMs() const
{
    return Clock::realMs(kLongPressTime);
}

void ErrorHandlerState::barrierTapped()
{
    if (const ErrorHandler::Action action = handlerState().homeResetIdle)
        action();
}

void ErrorHandlerState::logoLongPressed()
{
    // Copies: the action may publish or clear the logo while it runs.
    if (const ErrorHandler::Action action = handlerState().logoLongPressAction) {
        action();
        return;
    }
    if (Navigator::instance()->isAttached()) {
        const ErrorHandler::StaffEntry entry = handlerState().staffEntry;
        entry(Navigator::instance());
    }
}

void ErrorHandlerState::setOfflineOverlayVisible(bool visible)
{
    if (m_offlineOverlayVisible == visible)
        return;
    m_offlineOverlayVisible = visible;
    emit offlineOverlayVisibleChanged();
}

void ErrorHandlerState::setOnlineNoticeVisible(bool visible)
{
    if (m_onlineNoticeVisible == visible)
        return;
    m_onlineNoticeVisible = visible;
    emit onlineNoticeVisibleChanged();
}

void ErrorHandlerState::showErrorBar(const QString& text)
{
    m_errorBarText = text;
    m_errorBarVisible = true;
    // Another error replaces the text and gets the full 4 s again; the signal goes out each time,
    // even for the same text.
    m_errorBarTimer.start(Clock::realMs(kNoticeTime));
    emit errorBarChanged();
}

void ErrorHandlerState::setLogoRect(const QRectF& rect)
{
    if (m_logoRect == rect)
        return;
    m_logoRect = rect;
    emit logoRectChanged();
}
