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
#include <memory>

// The plug-in name and the channel name of the built-in printer.
inline constexpr const char* printerChannelName = "com.brevanto/builtin_printer";

// How long a print may take before the app is answered "PRINT_ERROR".
inline constexpr std::chrono::milliseconds printTimeLimit{20000};

// Answers the app's built-in printer channel: lists the physical printers and prints raw
// ESC/POS bytes on one. Lists are answered at once; a print runs on the print worker and is
// answered later on the main thread, within the time limit.
class PrinterPlugin : public engine::Plugin
{
public:
    // Creates the plug-in with its channel on the registrar's messenger and hands it to the
    // registrar, which owns it from then on.
    static void Register(engine::PluginRegistrar* registrar, std::unique_ptr<PrinterSystem> printerSystem,
                         std::chrono::milliseconds timeLimit = printTimeLimit);

    PrinterPlugin(std::unique_ptr<PrinterSystem> printerSystem, std::chrono::milliseconds timeLimit);
    ~PrinterPlugin() override;

    // Answers one call exactly once: lists before returning, prints when the worker is done.
    void DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

private:
    void PrintBytes(const engine::EncodableValue& arguments, std::unique_ptr<engine::MethodResult> result);

    std::shared_ptr<RawPrinter> rawPrinter;
    PrintWorker printWorker;
    std::unique_ptr<engine::MethodChannel> channel;
};
