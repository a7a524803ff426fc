/*
 * Opens a console and reopens the C output streams on it; when AllocConsole fails, as it does for
 * a process that already has a console, nothing is touched.
 */
#include "console_win.h"

#include <engine/application.h>

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void AttachDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE* stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    engine::resyncOutputStreams();
}
