#pragma once

#include <string>

// Folders whose place the operating system decides. Paths are UTF-8.
class WellKnownFolders
{
public:
    // The environment variable "PUBLIC" when set, else the platform's shared data folder.
    static std::string publicFolder();
    // The user's documents folder.
    static std::string documentsFolder();
};
