#include "printer_plugin.h"

using engine::EncodableList;
using engine::EncodableValue;

namespace {

EncodableValue ToEncodableList(const std::vector<std::string>& texts)
{
    EncodableList list;
    for (const std::string& text : texts)
        list.emplace_back(text);
    return EncodableValue(std::move(list));
}

}  // namespace

void PrinterPlugin::Register(engine::PluginRegistrar* registrar, std::unique_ptr<PrinterSystem> printerSystem,
                             std::chrono::milliseconds timeLimit)
{
    auto plugin = std::make_unique<PrinterPlugin>(std::move(printerSystem), timeLimit);
    plugin->channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), printerChannelName);
    PrinterPlugin* handler = plugin.get();
    plugin->channel->setMethodCallHandler(
        [handler](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handler->DispatchMethodCall(call, std::move(result));
        });
    registrar->addPlugin(std::move(plugin));
}

PrinterPlugin::PrinterPlugin(std::unique_ptr<PrinterSystem> printerSystem, std::chrono::milliseconds timeLimit)
    : rawPrinter(std::make_shared<RawPrinter>(std::move(printerSystem))),
      printWorker(CreateMainThreadQueue(), timeLimit)
{
}

PrinterPlugin::~PrinterPlugin() = default;

void PrinterPlugin::DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string& method = call.methodName();
    if (method == "isAvailable")
        result->success(EncodableValue(rawPrinter->HasPhysicalPrinter()));
    else if (method == "listPrinters")
        result->success(ToEncodableList(rawPrinter->ListPhysicalPrinters()));
    else if (method == "listPrintersWithPorts")
        result->success(ToEncodableList(rawPrinter->ListPhysicalPrintersWithPorts()));
    else if (method == "printBytes")
        PrintBytes(call.arguments(), std::move(result));
    else
        result->notImplemented();
}

void PrinterPlugin::PrintBytes(const EncodableValue& arguments, std::unique_ptr<engine::MethodResult> result)
{
    const EncodableValue noDetails(false);
    if (!arguments.is<engine::EncodableMap>()) {
        result->error("INVALID_ARGS", "Expected map arguments", noDetails);
        return;
    }
    const EncodableValue* bytesValue = arguments.find("bytes");
    if (!bytesValue) {
        result->error("INVALID_ARGS", "Missing 'bytes' argument", noDetails);
        return;
    }
    const engine::ByteList* bytes = bytesValue->getIf<engine::ByteList>();
    if (!bytes) {
        result->error("INVALID_ARGS", "'bytes' must be a Uint8List", noDetails);
        return;
    }
    const EncodableValue* nameValue = arguments.find("printerName");
    const std::string* name = nameValue ? nameValue->getIf<std::string>() : nullptr;

    // std::function needs a copyable callable; the worker answers once.
    std::shared_ptr<engine::MethodResult> reply = std::move(result);
    printWorker.Submit(
        [printer = rawPrinter, bytes = *bytes, name = name ? *name : std::string()] {
            PrintWorker::Outcome outcome;
            outcome.printed = printer->PrintRawBytes(bytes, name, outcome.message);
            return outcome;
        },
        [reply](const PrintWorker::Outcome& outcome) {
            if (outcome.printed)
                reply->success(EncodableValue(false));
            else
                reply->error("PRINT_ERROR", outcome.message, EncodableValue(false));
        });
}
