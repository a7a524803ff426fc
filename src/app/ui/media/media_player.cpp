#include "ui/media/media_player.h"

#include "ui/media/mpv_library.h"

#include <QDebug>

#include <clocale>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

mpv_handle* startPlayer(const MpvLibrary& mpv, const char* videoOutput)
{
    mpv_handle* player = mpv.create();
    if (!player)
        throw std::runtime_error("libmpv could not create a player");
    mpv.set_option_string(player, "vo", videoOutput);
    mpv.set_option_string(player, "terminal", "no");
    mpv.set_option_string(player, "hwdec", "no");
    mpv.set_option_string(player, "keep-open", "no");
    // libmpv's built-in scripts (a page downloader's hook, overlays and a console on keys, profiles
    // from configuration files) serve nothing the kiosk plays, and run on detached threads that can
    // still be leaving libmpv when the library is unloaded. Later versions add scripts of their own;
    // a version refuses an option it does not know, harmlessly.
    for (const char* script : {"ytdl", "load-stats-overlay", "load-osd-console", "load-auto-profiles", "load-select",
                               "load-positioning", "load-commands", "load-context-menu"})
        mpv.set_option_string(player, script, "no");
    const int started = mpv.initialize(player);
    if (started < 0) {
        mpv.terminate_destroy(player);
        throw std::runtime_error(std::string("libmpv could not start a player: ") + mpv.error_string(started));
    }
    return player;
}

}  // namespace

void MediaPlayer::useNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

void MediaPlayer::initialize()
{
    const std::shared_ptr<const MpvLibrary> mpv = MpvLibrary::acquire(MpvLibrary::Stay::WhileHeld);
    // The check plays nothing: no video or audio output is opened.
    mpv_handle* player = startPlayer(*mpv, "null");
    mpv->terminate_destroy(player);
}

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
{
}

MediaPlayer::~MediaPlayer()
{
    if (!m_mpv)
        return;
    // Once this returns libmpv calls no more: nothing of it reaches a player that is gone.
    m_library->set_wakeup_callback(m_mpv, nullptr, nullptr);
    emit closing();
    // The hold goes once libmpv's threads have ended.
    MpvLibrary::closeInBackground([mpv = std::move(m_library), player = std::exchange(m_mpv, nullptr)] {
        mpv->terminate_destroy(player);
    });
}

void MediaPlayer::setLoop()
{
    m_loop = true;
    applySettings();
}

void MediaPlayer::setVolume(int volume)
{
    m_volume = volume;
    applySettings();
}

void MediaPlayer::applySettings()
{
    if (!m_mpv)
        return;
    if (m_loop) {
        m_library->set_property_string(m_mpv, "loop-playlist", "inf");
        m_library->set_property_string(m_mpv, "loop-file", "inf");
    }
    if (m_volume)
        m_library->set_property_string(m_mpv, "volume", std::to_string(*m_volume).c_str());
}

void MediaPlayer::open(const QString& media)
{
    if (!m_mpv) {
        useNumericLocale();
        std::shared_ptr<const MpvLibrary> mpv = MpvLibrary::acquire(MpvLibrary::Stay::UntilExit);
        m_mpv = startPlayer(*mpv, "libmpv");
        m_library = std::move(mpv);
        m_library->set_wakeup_callback(m_mpv, &MediaPlayer::wakeUp, this);
        applySettings();
        emit opened();
    }
    const QByteArray target = media.toUtf8();
    const char* command[] = {"loadfile", target.constData(), nullptr};
    if (const int sent = m_library->command_async(m_mpv, 0, command); sent < 0)
        qWarning().noquote() << "[MediaPlayer] Could not open the media:" << m_library->error_string(sent);
}

void MediaPlayer::stop()
{
    if (!m_mpv)
        return;
    const char* command[] = {"stop", nullptr};
    m_library->command_async(m_mpv, 0, command);
}

void MediaPlayer::wakeUp(void* player)
{
    QMetaObject::invokeMethod(static_cast<MediaPlayer*>(player), &MediaPlayer::readEvents, Qt::QueuedConnection);
}

void MediaPlayer::readEvents()
{
    while (m_mpv) {
        const mpv_event* event = m_library->wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        if (event->event_id == MPV_EVENT_FILE_LOADED) {
            emit started();
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* ended = static_cast<const mpv_event_end_file*>(event->data);
            if (ended->reason == MPV_END_FILE_REASON_ERROR)
                emit failed(QString::fromUtf8(m_library->error_string(ended->error)));
        }
    }
}
