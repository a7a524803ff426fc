#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct MpvLibrary;
struct mpv_handle;

// A player over libmpv: loops one media item without sound. The picture reaches the screen
// through a VideoView bound to it. The first open() starts libmpv's player, which stays, stopped
// and opened again, until the MediaPlayer goes: a player made anew leaves memory behind.
class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    // libmpv parses numbers with the C library and refuses to start under another numeric locale;
    // set on the UI thread before any player starts.
    static void useNumericLocale();
    // Makes sure libmpv can be loaded and can start a player; throws std::runtime_error with the
    // reason. Safe to run off the UI thread once the locale is set.
    static void initialize();

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // The single item repeats without end.
    void setLoop();
    void setVolume(int volume);
    // A local file path or a URL; playback starts at once. Throws std::runtime_error when libmpv
    // cannot start a player.
    void open(const QString& media);
    // Ends playback; the player stays for the next open().
    void stop();

    // Null while nothing plays.
    mpv_handle* handle() const { return m_mpv; }
    // The library the handle belongs to: a view holds it as long as it draws from the handle.
    const std::shared_ptr<const MpvLibrary>& library() const { return m_library; }

signals:
    // A new handle: views bind to it.
    void opened();
    // Views drop what they hold of the handle before it goes.
    void closing();
    // The opened item has been read and plays.
    void started();
    // The opened item cannot play (missing, not a video, unreachable); the reason is libmpv's.
    void failed(const QString& reason);

private:
    // Runs on one of libmpv's threads: hands the reading of its events to the player's thread.
    static void wakeUp(void* player);
    void readEvents();
    void applySettings();

    std::shared_ptr<const MpvLibrary> m_library;
    mpv_handle* m_mpv = nullptr;
    bool m_loop = false;
    std::optional<int> m_volume;
};
