#pragma once

#include <string>
#include <vector>

// The program's arguments without the program path; on POSIX they are UTF-8 bytes already.
std::vector<std::string> PosixCommandLineArguments(int argc, char** argv);

// The POSIX host: starts the app from the "data" folder beside the program, shows it and runs the
// event loop. Returns 0 after a normal end, 1 when the window or the engine view cannot be made, or
// when, on trial after an update, its installation cannot be written to the disk (trial_sync.h).
int RunPosixHost(std::vector<std::string> arguments);
