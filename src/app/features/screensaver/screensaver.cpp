/*
 * Shows a picture or a video after a period without interaction on the top screen. A periodic tick
 * compares the host's monotonic clock with the last interaction and activates the configured media
 * for the current orientation. A picture becomes active at once, whereas a video is first fetched
 * through the cache in a coroutine and then handed to the player. Failed videos are held back per
 * URL with growing pauses, and those pauses are checked before each new attempt. Every change of
 * the active state goes through setActive(), which also keeps the display wake request in step.
 */
#include "features/screensaver/screensaver.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "features/screensaver/screensaver_cache.h"
#include "platform/display_wake.h"
#include "platform/well_known_folders.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

using namespace std::chrono_literals;

Screensaver::Screensaver(Host host, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_lastInteractionMs(m_host.monotonicMs())
{
    connect(&m_idleTimer, &QTimer::timeout, this, &Screensaver::tick);
    connect(KioskConfig::instance(), &KioskConfig::portraitScreensaverChanged, this,
            &Screensaver::_onScreensaverConfigChanged);
    connect(KioskConfig::instance(), &KioskConfig::landscapeScreensaverChanged, this,
            &Screensaver::_onScreensaverConfigChanged);
}

Screensaver::~Screensaver()
{
    // Releases the wake request if the object goes away while a video holds it; otherwise the
    // display would stay on.
    if (m_keepsDisplayAwake)
        DisplayWake::allowSleep();
}

// Only the end of the URL counts, in any letter case; whatever does not match is treated as a
// video.
bool Screensaver::isPictureUrl(const QString& url)
{
    const QString lower = url.toLower();
    for (const char* ending : {".jpg", ".jpeg", ".png", ".webp", ".gif"}) {
        if (lower.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

void Screensaver::_startPeriodicTimer()
{
    m_idleTimer.stop();
    m_idleTimer.setInterval(Clock::realMs(1s));
    m_idleTimer.start();
}

// Ends a running screensaver and restarts the idle count; a change of the configured media also
// comes through here, so new media appears after a full idle period.
void Screensaver::_resetInactivityTimer()
{
    if (m_screensaverActive) {
        setActive(false);
        if (m_player)
            m_player->stop();
    }
    m_lastInteractionMs = m_host.monotonicMs();
}

void Screensaver::notePointerActivity()
{
    // While the screensaver is up, pointer activity neither closes it nor moves the idle start.
    if (!m_screensaverActive)
        m_lastInteractionMs = m_host.monotonicMs();
}

void Screensaver::_onScreensaverConfigChanged()
{
    _resetInactivityTimer();
}

void Screensaver::tick()
{
    // m_preparing stops later ticks from starting a second download while the first is still
    // awaited.
    if (m_screensaverActive || m_preparing || m_host.isWaitingForMenu())
        return;
    if (!m_host.isOnTop()) {
        // Time spent under another screen does not count as idle, so the full wait begins again
        // once the host is back on top.
        m_lastInteractionMs = m_host.monotonicMs();
        return;
    }
    // Whole seconds are compared, so 59,999 ms counts as 59.
    if ((m_host.monotonicMs() - m_lastInteractionMs) / 1000 >= idleSeconds)
        _activateScreensaver();
}

void Screensaver::_activateScreensaver()
{
    const QString portrait = KioskConfig::portraitScreensaver();
    const QString landscape = KioskConfig::landscapeScreensaver();
    // Each orientation prefers its own media and falls back to the other's when that is empty.
    const QString url = m_host.isLandscape() ? (landscape.isEmpty() ? portrait : landscape)
                                             : (portrait.isEmpty() ? landscape : portrait);
    if (url.trimmed().isEmpty())
        return;
    m_screensaverUrl = url;
    m_screensaverIsImage = isPictureUrl(url);
    if (m_screensaverIsImage) {
        if (m_player)
            m_player->stop();
        setActive(true);
        return;
    }
    if (waitsForRetry(url))
        return;
    fireAndForget(_cacheAndPlayVideo(url));
}

QCoro::Task<> Screensaver::_cacheAndPlayVideo(QString url)
{
    // The object may be destroyed during the download, so no member is touched after the await
    // until this pointer has been checked.
    QPointer<Screensaver> self(this);
    m_preparing = true;
    const qint64 started = m_host.monotonicMs();
    QString media;
    try {
        const QString folder = QString::fromStdString(WellKnownFolders::documentsFolder());
        const QStringList inUse{KioskConfig::portraitScreensaver(), KioskConfig::landscapeScreensaver()};
        QCoro::Task<QString> cached = screensaver_cache::mediaFor(folder, url, inUse);
        media = co_await std::move(cached);
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Screensaver] Playing from the network:" << e.what();
        // Without a usable cached copy the original URL is played; play() then learns from media
        // != url that there is no local file to discard.
        media = url;
    }
    if (!self)
        co_return;
    m_preparing = false;
    // A touch while the video was being prepared keeps the home screen up.
    if (m_lastInteractionMs > started)
        co_return;
    try {
        play(media, media != url);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Screensaver] The video cannot play:" << e.what();
        noteFailure(url);
    }
}

void Screensaver::play(const QString& media, bool cachedCopy)
{
    if (!m_player) {
        m_player = new MediaPlayer(this);
        // A successful start clears the failure history, so a later failure of this URL begins
        // again with the shortest pause.
        connect(m_player, &MediaPlayer::started, this, [this] { m_videoRetries.remove(m_playingUrl); });
        connect(m_player, &MediaPlayer::failed, this, &Screensaver::videoFailed);
        emit changed();
    }
    m_player->setLoop();
    m_player->setVolume(0);
    // Remembered separately because m_screensaverUrl may have moved on by the time the player
    // reports a start or a failure.
    m_playingUrl = m_screensaverUrl;
    m_playingCopy = cachedCopy ? media : QString();
    m_player->open(media);
    setActive(true);
}

void Screensaver::videoFailed(const QString& reason)
{
    qWarning().noquote() << "[Screensaver] The video cannot play:" << reason;
    // A copy that does not play is no copy: the next try downloads the video again.
    if (!m_playingCopy.isEmpty() && QFile::exists(m_playingCopy) && !QFile::remove(m_playingCopy))
        qWarning().noquote() << "[Screensaver] Could not remove the cached video that does not play";
    noteFailure(m_playingUrl);
    // A picture may have replaced the video by the time the failure arrives; it stays up.
    if (!m_screensaverIsImage)
        setActive(false);
}

void Screensaver::noteFailure(const QString& url)
{
    VideoRetry& retry = m_videoRetries[url];
    const qint64 firstMs = std::chrono::milliseconds(firstRetryPause).count();
    const qint64 longestMs = std::chrono::milliseconds(longestRetryPause).count();
    // The pause doubles with each failure: firstRetryPause, then twice, then four times that, up
    // to longestRetryPause. Capping the shift at 12 limits the factor to 4096 and keeps a long run
    // of failures from overflowing the shift.
    const qint64 pauseMs = std::min(longestMs, firstMs << std::min(retry.failures, 12));
    ++retry.failures;
    retry.notBeforeMs = m_host.monotonicMs() + pauseMs;
    qInfo().noquote() << QStringLiteral("[Screensaver] The video is tried again in %1 s").arg(pauseMs / 1000);
}

// A URL with no recorded failure may be tried at once; otherwise it waits until the moment set by
// noteFailure().
bool Screensaver::waitsForRetry(const QString& url) const
{
    const auto retry = m_videoRetries.constFind(url);
    return retry != m_videoRetries.cend() && m_host.monotonicMs() < retry->notBeforeMs;
}

void Screensaver::setActive(bool active)
{
    if (m_screensaverActive == active)
        return;
    m_screensaverActive = active;
    // The display stays on while the video plays; a picture leaves it to the system.
    const bool awake = active && !m_screensaverIsImage;
    // Wake requests are made only on a change, so each keepAwake() is matched by one allowSleep(),
    // here or in the destructor.
    if (awake != m_keepsDisplayAwake) {
        m_keepsDisplayAwake = awake;
        if (awake)
            DisplayWake::keepAwake();
        else
            DisplayWake::allowSleep();
    }
    emit changed();
}
