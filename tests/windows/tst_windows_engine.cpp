// The engine's Windows loader of the app library (Wine): the running program's file, project paths
// taken from its folder, and the app library loaded with its own dependencies and started.
#include "check.h"
#include "windows_fixtures.h"

#include "app_library.h"
#include "program_file.h"

#include <engine/engine_project.h>

#include <windows.h>

namespace fs = std::filesystem;
using fixtures::TemporaryFolder;

namespace {

// Where the build put the test app and the library it needs.
const fs::path builtApp = fixtures::thisProgram().parent_path() / "test_app" / "kiosk_windows_test_app.dll";
const fs::path builtHelper = fixtures::thisProgram().parent_path() / "test_app" / "kiosk_windows_test_app_helper.dll";

// Starts the library with the entry point and the arguments, from a working directory of its own.
bool start(const fs::path& library, const std::string& entrypoint, const std::vector<std::string>& arguments)
{
    engine::EngineProject project;
    project.appLibraryPath = check::text(library);
    project.entrypoint = entrypoint;
    project.entrypointArguments = arguments;
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const KioskAppEntryArgs args{int(argv.size()), argv.data(), nullptr, nullptr};
    return engine::startAppLibrary(project, args);
}

std::string receivedBy(const fs::path& library)
{
    const HMODULE module = GetModuleHandleW(library.c_str());
    if (!module)
        return "<not loaded>";
    using Received = const char* (*)();
    const auto received = reinterpret_cast<Received>(reinterpret_cast<void*>(GetProcAddress(module, "test_app_received")));
    return received ? received() : "<no record>";
}

void programFileIsTheRunningProgram()
{
    const TemporaryFolder elsewhere;
    SetCurrentDirectoryW(elsewhere.path().c_str());
    const fs::path program = engine::programFile();
    CHECK(program.is_absolute());
    CHECK(fs::equivalent(program, fixtures::thisProgram()));
    CHECK_EQUAL(engine::programFolder(), check::text(program.parent_path()));
    // Relative project paths are taken from the program's folder, never the working directory.
    CHECK_EQUAL(engine::resolveProjectPath("data\\app.so"), check::text(program.parent_path() / "data" / "app.so"));
    CHECK_EQUAL(engine::resolveProjectPath("data\\..\\data\\icudtl.dat"),
                check::text(program.parent_path() / "data" / "icudtl.dat"));
    CHECK_EQUAL(engine::resolveProjectPath("D:\\kiosk\\data\\app.so"), std::string("D:\\kiosk\\data\\app.so"));
}

void appLibraryStartsWithItsArguments()
{
    const TemporaryFolder folder;
    const fs::path data = folder.path() / "Tavrello Küche (x86)" / "data";
    fs::create_directories(data);
    fs::copy_file(builtApp, data / "app.so");
    fs::copy_file(builtHelper, data / builtHelper.filename());

    // Its dependency is searched in its own folder, never in the working directory.
    const fs::path lonely = folder.path() / "lonely" / "app.so";
    fs::create_directories(lonely.parent_path());
    fs::copy_file(builtApp, lonely);
    SetCurrentDirectoryW(data.c_str());
    CHECK(!start(lonely, "", {}));

    CHECK(start(data / "app.so", "", {"--kiosk", "Zürich café", ""}));
    CHECK_EQUAL(receivedBy(data / "app.so"), std::string("--kiosk\nZürich café\n\n"));
}

void appLibraryThatCannotStartIsReported()
{
    const TemporaryFolder folder;
    fs::copy_file(builtApp, folder.path() / "app.so");
    fs::copy_file(builtHelper, folder.path() / builtHelper.filename());
    CHECK(!start(folder.path() / "missing" / "app.so", "", {}));
    CHECK(!start(folder.path() / "app.so", "no_such_entry", {}));
    CHECK(!start(folder.path() / "app.so", "kiosk_app_refusing", {}));
}

}  // namespace

int main(int argc, char** argv)
{
    return check::runCases({{"programFileIsTheRunningProgram", programFileIsTheRunningProgram},
                            {"appLibraryStartsWithItsArguments", appLibraryStartsWithItsArguments},
                            {"appLibraryThatCannotStartIsReported", appLibraryThatCannotStartIsReported}},
                           argc, argv);
}
