// An app library for the engine's loader on Windows: its entry point keeps the arguments it was
// given, and it needs a library of its own that lies beside it.
#include <engine/app_entry.h>

#include <string>

int helperAnswer();

namespace {

std::string received;

}  // namespace

extern "C" __declspec(dllexport) int kiosk_app_main(const KioskAppEntryArgs* args)
{
    for (int i = 0; i < args->argc; ++i)
        received += std::string(args->argv[i]) + "\n";
    return helperAnswer() == 42 ? 0 : 1;
}

// An entry point that refuses to start.
extern "C" __declspec(dllexport) int kiosk_app_refusing(const KioskAppEntryArgs*)
{
    return 3;
}

// What kiosk_app_main received, one argument a line.
extern "C" __declspec(dllexport) const char* test_app_received()
{
    return received.c_str();
}
