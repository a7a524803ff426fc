#include "ui/media_player.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>
#include <string>

void MediaPlayer::initialize()
{
    // libmpv parses numbers with the C library and refuses to start under another numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    const unsigned long loaded = mpv_client_api_version();
    if ((loaded >> 16) != (MPV_CLIENT_API_VERSION >> 16))
        throw std::runtime_error("libmpv client API " + std::to_string(loaded >> 16) + " does not match "
                                 + std::to_string(MPV_CLIENT_API_VERSION >> 16));
    mpv_handle* player = mpv_create();
    if (!player)
        throw std::runtime_error("libmpv could not create a player");
    // The check plays nothing: no video or audio output is opened.
    mpv_set_option_string(player, "vo", "null");
    mpv_set_option_string(player, "ao", "null");
    mpv_set_option_string(player, "terminal", "no");
    const int started = mpv_initialize(player);
    mpv_terminate_destroy(player);
    if (started < 0)
        throw std::runtime_error(std::string("libmpv could not start a player: ") + mpv_error_string(started));
}
