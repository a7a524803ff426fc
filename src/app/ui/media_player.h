#pragma once

#include <QObject>
#include <QString>

struct mpv_handle;

// A player over libmpv: loops one media item without sound. The picture reaches the screen
// through a VideoView bound to it.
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

    // Throws std::runtime_error when libmpv cannot start a player.
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // The single item repeats without end.
    void setLoop();
    void setVolume(int volume);
    // A local file path or a URL; playback starts at once.
    void open(const QString& media);
    void stop();

    mpv_handle* handle() const { return m_mpv; }

signals:
    // Views drop what they hold of the player before it goes.
    void closing();

private:
    mpv_handle* m_mpv = nullptr;
};
