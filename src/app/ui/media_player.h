#pragma once

// The media player layer over libmpv, with which the home screen plays its screensaver.
class MediaPlayer
{
public:
    // Makes sure libmpv can create and start a player; throws std::runtime_error with the reason.
    static void initialize();
};
