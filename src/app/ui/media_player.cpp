/*
 * Starts, drives and ends libmpv players through the function table from MpvLibrary::get(). The
 * start-up check and the real player share startPlayer and differ in the video output they name.
 * The numeric locale has to be "C" before either starts: the constructor sets it itself, while
 * initialize() leaves that to its caller.
 */
#include "ui/media_player.h"

#include "ui/mpv_library.h"

#include <QDebug>

#include <clocale>
#include <stdexcept>
#include <string>

namespace {

// The caller owns the returned handle and must end it with terminate_destroy; on a throw nothing
// is left to free.
mpv_handle* startPlayer(const char* videoOutput)
{
    const MpvLibrary& mpv = MpvLibrary::get();
    mpv_handle* player = mpv.create();
    if (!player)
        throw std::runtime_error("libmpv could not create a player");
    mpv.set_option_string(player, "vo", videoOutput);
    mpv.set_option_string(player, "terminal", "no");
    mpv.set_option_string(player, "hwdec", "no");
    mpv.set_option_string(player, "keep-open", "no");
    const int started = mpv.initialize(player);
    if (started < 0) {
        // A handle that failed to initialize still holds resources, so it is freed before the
        // throw.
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
    // The check plays nothing: no video or audio output is opened.
    mpv_handle* player = startPlayer("null");
    MpvLibrary::get().terminate_destroy(player);
}

// The comma expression sets the locale before startPlayer runs, still inside the initializer list.
MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
    , m_mpv((useNumericLocale(), startPlayer("libmpv")))
{
}

MediaPlayer::~MediaPlayer()
{
    // Directly connected views free their render contexts during this emit, while the handle is
    // still valid; libmpv requires that order.
    emit closing();
    MpvLibrary::get().terminate_destroy(m_mpv);
}

void MediaPlayer::setLoop()
{
    MpvLibrary::get().set_property_string(m_mpv, "loop-playlist", "inf");
    MpvLibrary::get().set_property_string(m_mpv, "loop-file", "inf");
}

void MediaPlayer::setVolume(int volume)
{
    MpvLibrary::get().set_property_string(m_mpv, "volume", std::to_string(volume).c_str());
}

void MediaPlayer::open(const QString& media)
{
    const QByteArray target = media.toUtf8();
    // The argument list ends with a null pointer, and target keeps the path's bytes alive during
    // the call.
    const char* command[] = {"loadfile", target.constData(), nullptr};
    if (const int sent = MpvLibrary::get().command_async(m_mpv, 0, command); sent < 0)
        qWarning().noquote() << "[MediaPlayer] Could not open the media:" << MpvLibrary::get().error_string(sent);
}

void MediaPlayer::stop()
{
    const char* command[] = {"stop", nullptr};
    MpvLibrary::get().command_async(m_mpv, 0, command);
}
