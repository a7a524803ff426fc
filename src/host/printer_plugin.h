#pragma once

#include "print_worker.h"
#include "printer_system.h"
#include "raw_printer.h"

#include <engine/encodable_value.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>
#include <engine/plugin_registrar.h>

#include <chrono>
#include <functional>
#include <memory>

// The plug-in name and the channel name of the built-in printer.
inline constexpr const char* printerChannelName = "com.brevanto/builtin_printer";

// How long a print may take before the app is answered "PRINT_ERROR".
inline constexpr std::chrono::milliseconds printTimeLimit{20000};
// How long the system may take to list its printers before the app is answered "TIMEOUT".
inline constexpr std::chrono::milliseconds listTimeLimit{10000};

// The messages of the two time limits.
inline constexpr const char* printTimedOutMessage =
    "Print failed: the printer did not take the receipt in time. Ensure the receipt printer is powered on, has "
    "paper and its cable is connected.";
inline constexpr const char* listTimedOutMessage =
    "The printers could not be listed in time. Ensure the receipt printer is powered on and its cable is "
    "connected.";

// Answers the app's built-in printer channel: lists the physical printers and prints raw
// ESC/POS bytes on one. No method touches the printer system on the main thread: a spooler or a
// CUPS server that hangs would freeze the window. Lists run on a worker of their own, so a stuck
// print never holds them up, and every call is answered on the main thread within its time limit.
class PrinterPlugin : public engine::Plugin
{
public:
    // Creates the plug-in with its channel on the registrar's messenger and hands it to the
    // registrar, which owns it from then on.
    static void Register(engine::PluginRegistrar* registrar, std::unique_ptr<PrinterSystem> printerSystem,
                         std::chrono::milliseconds timeLimit = printTimeLimit,
                         std::chrono::milliseconds listLimit = listTimeLimit);

    PrinterPlugin(std::unique_ptr<PrinterSystem> printerSystem, std::chrono::milliseconds timeLimit,
                  std::chrono::milliseconds listLimit);
    ~PrinterPlugin() override;

    // Answers one call exactly once, on the main thread: argument errors and unknown methods at
    // once, everything else when its worker is done or its time limit has passed.
    void DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

private:
    // Answers with what the query finds, or "TIMEOUT" when the system takes too long.
    void AnswerQuery(std::function<engine::EncodableValue(RawPrinter&)> query,
                     std::unique_ptr<engine::MethodResult> result);
    void PrintBytes(const engine::EncodableValue& arguments, std::unique_ptr<engine::MethodResult> result);

    std::shared_ptr<RawPrinter> rawPrinter;
    PrintWorker listWorker;
    PrintWorker printWorker;
    std::unique_ptr<engine::MethodChannel> channel;
};
