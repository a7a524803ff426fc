#pragma once

#include <filesystem>
#include <string>

// An exclusive lock on a file, held for the rest of the process: the operating system drops it when
// the process ends, however it ends, so a killed process never keeps the next one out. A program
// the process starts does not inherit it. The file is created when missing and never removed.
struct ProcessLock
{
    enum class Outcome {
        Held,           // this process holds it from now on
        HeldElsewhere,  // another holder has it (an earlier take of this process counts as another)
        Failed,         // the file could not be opened or locked: error says why
    };

    Outcome outcome = Outcome::Failed;
    std::string error;

    static ProcessLock take(const std::filesystem::path& file);
};
