#include "printer_plugin.h"

#include <algorithm>
#include <array>
#include <string_view>

using engine::EncodableList;
using engine::EncodableValue;

namespace {

constexpr std::array wholePortMarkers{std::string_view("FILE:"), std::string_view("NUL:"),
                                      std::string_view("PORTPROMPT:")};
constexpr std::array portMarkers{std::string_view("XPS"), std::string_view("FAX"), std::string_view("PDF"),
                                 std::string_view("SEND"), std::string_view("ONENOTE")};
constexpr std::array nameMarkers{std::string_view("ONENOTE"), std::string_view("MICROSOFT PRINT TO PDF"),
                                 std::string_view("XPS DOCUMENT WRITER"), std::string_view("FAX"),
                                 std::string_view("PDF")};

// The markers are ASCII; bytes of other characters stay as they are and never match one.
std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

template <typename Markers>
bool ContainsAny(const std::string& text, const Markers& markers)
{
    return std::any_of(markers.begin(), markers.end(),
                       [&text](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

bool IsVirtual(const PrinterInfo& printer)
{
    return printer.isVirtual || PrinterPlugin::IsVirtualPrinter(printer.name, printer.port);
}

EncodableValue ToEncodableList(const std::vector<std::string>& texts)
{
    EncodableList list;
    for (const std::string& text : texts)
        list.emplace_back(text);
    return EncodableValue(std::move(list));
}

std::string PrinterLine(const PrinterInfo& printer)
{
    std::string line = "[Printer: '" + printer.name + "'";
    if (!printer.port.empty())
        line += ", Port: '" + printer.port + "'";
    return line + "]";
}

}  // namespace

void PrinterPlugin::Register(engine::PluginRegistrar* registrar, std::unique_ptr<PrinterSystem> printerSystem)
{
    auto plugin = std::make_unique<PrinterPlugin>(std::move(printerSystem));
    plugin->channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), printerChannelName);
    PrinterPlugin* handler = plugin.get();
    plugin->channel->setMethodCallHandler(
        [handler](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handler->DispatchMethodCall(call, std::move(result));
        });
    registrar->addPlugin(std::move(plugin));
}

PrinterPlugin::PrinterPlugin(std::unique_ptr<PrinterSystem> printerSystem) : printerSystem(std::move(printerSystem))
{
}

PrinterPlugin::~PrinterPlugin() = default;

void PrinterPlugin::DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string& method = call.methodName();
    if (method == "isAvailable")
        result->success(EncodableValue(HasPhysicalPrinter()));
    else if (method == "listPrinters")
        result->success(ToEncodableList(ListPhysicalPrinters()));
    else if (method == "listPrintersWithPorts")
        result->success(ToEncodableList(ListPhysicalPrintersWithPorts()));
    else if (method == "printBytes")
        PrintBytes(call.arguments(), *result);
    else
        result->notImplemented();
}

void PrinterPlugin::PrintBytes(const EncodableValue& arguments, engine::MethodResult& result)
{
    const EncodableValue noDetails(false);
    if (!arguments.is<engine::EncodableMap>()) {
        result.error("INVALID_ARGS", "Expected map arguments", noDetails);
        return;
    }
    const EncodableValue* bytesValue = arguments.find("bytes");
    if (!bytesValue) {
        result.error("INVALID_ARGS", "Missing 'bytes' argument", noDetails);
        return;
    }
    const engine::ByteList* bytes = bytesValue->getIf<engine::ByteList>();
    if (!bytes) {
        result.error("INVALID_ARGS", "'bytes' must be a Uint8List", noDetails);
        return;
    }
    const EncodableValue* nameValue = arguments.find("printerName");
    const std::string* name = nameValue ? nameValue->getIf<std::string>() : nullptr;

    std::string message;
    if (PrintRawBytes(*bytes, name ? *name : std::string(), message))
        result.success(EncodableValue(false));
    else
        result.error("PRINT_ERROR", message, noDetails);
}

std::vector<PrinterInfo> PrinterPlugin::PhysicalPrinters()
{
    std::vector<PrinterInfo> physical;
    for (PrinterInfo& printer : printerSystem->EnumeratePrinters().printers) {
        if (!printer.name.empty() && !IsVirtual(printer))
            physical.push_back(std::move(printer));
    }
    return physical;
}

std::vector<std::string> PrinterPlugin::ListPhysicalPrinters()
{
    std::vector<std::string> names;
    for (const PrinterInfo& printer : PhysicalPrinters())
        names.push_back(printer.name);
    return names;
}

std::vector<std::string> PrinterPlugin::ListPhysicalPrintersWithPorts()
{
    std::vector<std::string> entries;
    for (const PrinterInfo& printer : PhysicalPrinters())
        entries.push_back(printer.name + "|" + printer.port);
    return entries;
}

bool PrinterPlugin::HasPhysicalPrinter()
{
    return !ListPhysicalPrinters().empty();
}

bool PrinterPlugin::PrintRawBytes(const std::vector<uint8_t>& bytes, const std::string& printerName,
                                  std::string& message)
{
    PrinterInfo printer;
    if (!printerName.empty()) {
        // A name the system does not know is not refused here; the print reports it.
        printer = printerSystem->DescribePrinter(printerName);
        printer.name = printerName;
        if (IsVirtual(printer)) {
            message = "Selected printer '" + printerName +
                      "' is a virtual/software printer. Only physical hardware receipt printers are supported.";
            return false;
        }
    } else {
        const PrinterEnumeration all = printerSystem->EnumeratePrinters();
        if (!all.error.empty()) {
            message = "Failed to enumerate printers (" + all.error + ").";
            return false;
        }
        if (all.printers.empty()) {
            message = "No printers found on this system. Install a receipt printer driver in Windows Settings > "
                      "Printers & Scanners.";
            return false;
        }
        const auto first = std::find_if(all.printers.begin(), all.printers.end(), [](const PrinterInfo& candidate) {
            return !candidate.name.empty() && !IsVirtual(candidate);
        });
        if (first == all.printers.end()) {
            message = "No physical receipt printers found on this system. Please connect a physical receipt printer "
                      "(e.g. POS80).";
            return false;
        }
        printer = *first;
    }

    std::string failure;
    if (printerSystem->PrintRaw(printer, bytes, failure))
        return true;
    message = PrinterLine(printer) + "\n" + failure;
    return false;
}

bool PrinterPlugin::IsVirtualPrinter(const std::string& name, const std::string& port)
{
    if (!port.empty()) {
        const std::string upperPort = UpperAscii(port);
        const bool wholePortMarker = std::find(wholePortMarkers.begin(), wholePortMarkers.end(), upperPort) !=
                                     wholePortMarkers.end();
        if (wholePortMarker || ContainsAny(upperPort, portMarkers))
            return true;
    }
    if (name.empty())
        return false;
    return ContainsAny(UpperAscii(name), nameMarkers);
}
