#pragma once

#include "printer_system.h"

#include <engine/encodable_value.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>
#include <engine/plugin_registrar.h>

#include <memory>
#include <string>
#include <vector>

// The plug-in name and the channel name of the built-in printer.
inline constexpr const char* printerChannelName = "com.brevanto/builtin_printer";

// Answers the app's built-in printer channel: lists the physical printers and prints raw
// ESC/POS bytes on one. Virtual and software printers never show up and are never printed on.
class PrinterPlugin : public engine::Plugin
{
public:
    // Creates the plug-in with its channel on the registrar's messenger and hands it to the
    // registrar, which owns it from then on.
    static void Register(engine::PluginRegistrar* registrar, std::unique_ptr<PrinterSystem> printerSystem);

    explicit PrinterPlugin(std::unique_ptr<PrinterSystem> printerSystem);
    ~PrinterPlugin() override;

    // Answers one call, exactly once, before returning.
    void DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    std::vector<std::string> ListPhysicalPrinters();
    // Each entry is the name, "|" and the port (empty ports leave the "|" last).
    std::vector<std::string> ListPhysicalPrintersWithPorts();
    bool HasPhysicalPrinter();
    // Prints on the named printer, or on the first physical one when the name is empty. On failure
    // returns false with the text for staff in message.
    bool PrintRawBytes(const std::vector<uint8_t>& bytes, const std::string& printerName, std::string& message);

    // Print to file, PDF, XPS, fax and notebook printers, by the markers in their name and port.
    static bool IsVirtualPrinter(const std::string& name, const std::string& port);

private:
    std::vector<PrinterInfo> PhysicalPrinters();
    void PrintBytes(const engine::EncodableValue& arguments, engine::MethodResult& result);

    std::unique_ptr<PrinterSystem> printerSystem;
    std::unique_ptr<engine::MethodChannel> channel;
};
