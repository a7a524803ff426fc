#include "shell/app_startup.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/in_thread_pool.h"

#include "shell/app_error_hooks.h"
#include "shell/first_screen_mark.h"
#include "core/config/app_version.h"
#include "shell/startup_error.h"
#include "shell/kiosk_app.h"
#include "platform/kiosk_start_entry.h"
#include "platform/display_orientation.h"
#include "shell/qml_registration.h"
#include "core/backend/error_reporting_client.h"
#include "core/config/kiosk_config_poller.h"
#include "payments/payment_status_update.h"
#include "payments/payment_terminal_factory.h"
#include "payments/worldpay/worldpay_key_upkeep.h"
#include "payments/teya/teya_payment_flow.h"
#include "payments/worldpay/worldpay_payment_terminal.h"
#include "ui/media/media_player.h"
#include "ui/network_image/network_image_loader.h"
#include "payments/dojo/dojo_payment_terminal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QPointer>
#include <QQuickView>
#include <QQuickWindow>
#include <QResource>
#include <QTimer>

#include <functional>
#include <memory>

#include <qcoro/qcorofuture.h>

namespace {

// After a configuration poll: a provider report the backend has not taken yet, then the Worldpay
// licence key.
QCoro::Task<> paymentUpkeep()
{
    co_await PaymentStatusUpdate::resendPending();
    co_await WorldpayKeyUpkeep::_maybeRefreshWorldpayToken();
}

constexpr int kMaxCachedImages = 150;
constexpr qint64 kMaxCachedImageBytes = 104'857'600;
// A view that is never drawn (hidden, minimised) still gets its media check.
constexpr Clock::Duration kFirstFrameWait = std::chrono::seconds(2);

}  // namespace

// Adding the first font starts the system's font configuration (its XML files and font lists);
// the windows lay their text out again once the faces are in. Each face is handed over as the
// resource's own bytes: from a resource path Qt copies the whole file onto the heap, and again for
// every font engine it makes from it (about 8 MB for the five faces).
void loadFonts()
{
    for (const char* face : {"400Regular", "500Medium", "600SemiBold", "700Bold", "800ExtraBold"}) {
        const QResource font(QStringLiteral(":/Kiosk/ui/fonts/Montserrat_%1.ttf").arg(QLatin1String(face)));
        QFontDatabase::addApplicationFontFromData(font.uncompressedData());
    }
}

// Runs `next` once, when the window has drawn its first frame or after the limit. A threaded render
// loop sends frameSwapped from its own thread: it comes here as one queued call.
void afterFirstFrame(QQuickWindow* window, std::function<void()> next)
{
    auto pending = std::make_shared<std::function<void()>>(std::move(next));
    const auto runOnce = [pending] {
        if (*pending)
            std::exchange(*pending, nullptr)();
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, window, runOnce,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(Clock::realDuration(kFirstFrameWait), window, runOnce);
}

// The media player's library loads off the UI thread; without it the kiosk shows its start-up error.
QCoro::Task<> checkMediaPlayer(QPointer<KioskApp> app)
{
    QFuture<QString> mediaCheck = inThreadPool<QString>([]() -> QString {
        try {
            MediaPlayer::initialize();
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
    const QString mediaFailure = co_await mediaCheck;
    if (!mediaFailure.isEmpty() && app) {
        setStartupError(QStringLiteral("The media player could not be initialised: ") + mediaFailure);
        app->showStartupError();
    }
}

void startReportingAndAutostart()
{
    try {
        ErrorReportingClient::init(QString());
    } catch (const std::exception& e) {
        qWarning().noquote() << "[App] The error-reporting client failed to start, so the autostart entry is not written: "
                                    + QString::fromUtf8(e.what());
        return;
    }
    try {
        const auto warn = [](const std::string& problem) {
            qWarning().noquote() << "[App] " + QString::fromStdString(problem);
        };
        if (const auto failure = kiosk_start_entry::write(QCoreApplication::applicationFilePath().toStdString(), warn)) {
            qWarning().noquote() << QStringLiteral("Failed to set autostart registry key. Exit code: %1, Error: %2")
                                        .arg(failure->code)
                                        .arg(QString::fromStdString(failure->error));
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "autostart registry error: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> startUp(QPointer<QQuickView> view)
{
    registerKioskQmlTypes();
    DojoPaymentTerminal::registerWith(PaymentTerminalFactory::instance());
    QGuiApplication::setFont(QFont(QStringLiteral("Montserrat")));
    // The splash shows no text: its fonts load once it has drawn. The start-up error screen is
    // nothing but text, so it has them first.
    const bool fontsFirst = startupError().has_value();
    if (fontsFirst)
        loadFonts();
    // The time-zone database is the system's; QTimeZone reads it on demand.
    QPixmapCache::setCacheLimit(int(kMaxCachedImageBytes / 1024));
    NetworkImageLoader::instance()->setMemoryLimits(kMaxCachedImages, kMaxCachedImageBytes);
    readAppVersion();
    startReportingAndAutostart();
    AppErrorHooks::install(view->engine());
    KioskConfigPoller::setKeyUpkeep(&paymentUpkeep);
    WorldpayPaymentTerminal::registerWith(PaymentTerminalFactory::instance());
    TeyaPaymentFlow::registerWith(PaymentTerminalFactory::instance());
    MediaPlayer::useNumericLocale();
    view->reportContentOrientationChange(Qt::PortraitOrientation);
    if (const auto refused = DisplayOrientation::preferPortrait())
        qWarning().noquote() << "[App] The display keeps its own rotation: " + QString::fromStdString(*refused);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::white);
    QPointer<KioskApp> app = new KioskApp(view, view);
    first_screen_mark::leaveWhenDrawn(view);
    app->build();
    // Loading libmpv pulls in well over a hundred libraries and holds the dynamic loader's lock,
    // which the splash's own plug-ins wait for: the media check starts once the splash has drawn.
    afterFirstFrame(view, [app, fontsFirst] {
        if (!fontsFirst)
            loadFonts();
        fireAndForget(checkMediaPlayer(app));
    });
    co_return;
}
