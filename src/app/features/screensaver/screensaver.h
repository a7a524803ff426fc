#pragma once

#include "ui/media/media_player.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// The home screen's screensaver: after 30 s without a touch while the home screen is the top
// route, the configured picture or silent looping video covers it until the next touch.
class Screensaver : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen owns its screensaver")
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool isImage READ isImage NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(MediaPlayer* player READ player NOTIFY changed)

public:
    static constexpr int idleSeconds = 30;
    // A video that could not play is tried again after this pause, doubled at each further
    // failure up to the longest.
    static constexpr std::chrono::seconds firstRetryPause{60};
    static constexpr std::chrono::seconds longestRetryPause{3600};

    // What the ticker asks of the home screen.
    struct Host {
        std::function<bool()> isOnTop;
        std::function<bool()> isWaitingForMenu;
        std::function<bool()> isLandscape;
        // Kiosk milliseconds that only go forward: Clock::monotonicMs.
        std::function<qint64()> monotonicMs;
    };

    explicit Screensaver(Host host, QObject* parent = nullptr);
    ~Screensaver() override;

    bool active() const { return m_screensaverActive; }
    bool isImage() const { return m_screensaverIsImage; }
    QString url() const { return m_screensaverUrl; }
    MediaPlayer* player() const { return m_player; }

    // A touch: leaves the screensaver and restarts the idle count.
    Q_INVOKABLE void _resetInactivityTimer();
    // A touch anywhere: restarts the count. A shown screensaver ends only through its own layer,
    // which takes that touch, so the touch never reaches the home screen below.
    void notePointerActivity();
    void _startPeriodicTimer();
    void _activateScreensaver();
    QCoro::Task<> _cacheAndPlayVideo(QString url);

    // The picture test: the whole text, query included, ends in a picture extension.
    static bool isPictureUrl(const QString& url);

signals:
    void changed();

private:
    friend class TestScreensaver;

    struct VideoRetry
    {
        int failures = 0;
        qint64 notBeforeMs = 0;
    };

    void tick();
    void _onScreensaverConfigChanged();
    // The media is the URL itself, or its copy in the cache, which goes when it does not play.
    void play(const QString& media, bool cachedCopy = false);
    void setActive(bool active);
    // The video of the URL could not play: the home screen shows again, a cached copy goes, and
    // the URL waits for its pause.
    void videoFailed(const QString& reason);
    void noteFailure(const QString& url);
    bool waitsForRetry(const QString& url) const;

    Host m_host;
    QTimer m_idleTimer;
    qint64 m_lastInteractionMs;
    bool m_screensaverActive = false;
    bool m_screensaverIsImage = false;
    QString m_screensaverUrl;
    // One video preparation at a time: the cache file has one writer and one item is opened.
    bool m_preparing = false;
    // Made at the first video and kept, stopped between videos, for the home screen's life.
    QPointer<MediaPlayer> m_player;
    QString m_playingUrl;
    QString m_playingCopy;  // the cached copy the player was given; empty for the URL itself
    bool m_keepsDisplayAwake = false;
    QHash<QString, VideoRetry> m_videoRetries;  // by URL, until its video plays
};
