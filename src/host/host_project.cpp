/*
 * Joins the folder and three fixed names with the platform's separator: data gives data/assets on
 * Linux and data\assets on Windows.
 */
#include "host_project.h"

#include <filesystem>

engine::EngineProject MakeEngineProject(const std::string& dataFolder)
{
    const std::string folder = dataFolder + char(std::filesystem::path::preferred_separator);
    engine::EngineProject project;
    project.assetsPath = folder + "assets";
    project.icuDataPath = folder + "icudtl.dat";
    project.appLibraryPath = folder + "app.so";
    return project;
}
