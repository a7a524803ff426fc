/*
 * Turns channel calls into jobs for two workers and their outcomes into channel replies. The
 * channel's handler passes each call to DispatchMethodCall, which sends the list queries through
 * AnswerQuery and prints through PrintBytes. Both submit a job that works on the shared RawPrinter
 * off the main thread and returns a closure; that closure, or the timeout answer, then fills in
 * the reply on the main thread. RawPrinter can therefore be in use by both workers at once.
 */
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
                             std::chrono::milliseconds timeLimit, std::chrono::milliseconds listLimit)
{
    auto plugin = std::make_unique<PrinterPlugin>(std::move(printerSystem), timeLimit, listLimit);
    plugin->channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), printerChannelName);
    // Taken before the move below: handing the unique_ptr to the registrar does not change the
    // object's address. The handler sits in a channel the plug-in itself owns, so a raw pointer is
    // enough, where an owning one would form a cycle.
    PrinterPlugin* handler = plugin.get();
    plugin->channel->setMethodCallHandler(
        [handler](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handler->DispatchMethodCall(call, std::move(result));
        });
    registrar->addPlugin(std::move(plugin));
}

// Must run on the main thread, because each worker gets a main-thread queue of its own made here.
PrinterPlugin::PrinterPlugin(std::unique_ptr<PrinterSystem> printerSystem, std::chrono::milliseconds timeLimit,
                             std::chrono::milliseconds listLimit)
    : rawPrinter(std::make_shared<RawPrinter>(std::move(printerSystem))),
      listWorker(CreateMainThreadQueue(), listLimit),
      printWorker(CreateMainThreadQueue(), timeLimit)
{
}

// Members go in reverse order of declaration: the channel first, then the workers, then this
// reference to the printer. A job that is still running holds its own reference, so the printer
// outlives the plug-in for as long as it is needed.
PrinterPlugin::~PrinterPlugin() = default;

void PrinterPlugin::DispatchMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string& method = call.methodName();
    if (method == "isAvailable")
        AnswerQuery([](RawPrinter& printer) { return EncodableValue(printer.HasPhysicalPrinter()); }, std::move(result));
    else if (method == "listPrinters")
        AnswerQuery([](RawPrinter& printer) { return ToEncodableList(printer.ListPhysicalPrinters()); }, std::move(result));
    else if (method == "listPrintersWithPorts")
        AnswerQuery([](RawPrinter& printer) { return ToEncodableList(printer.ListPhysicalPrintersWithPorts()); },
                    std::move(result));
    else if (method == "printBytes")
        PrintBytes(call.arguments(), std::move(result));
    else
        result->notImplemented();
}

// The query must not touch the plug-in or the reply, since it runs on the list worker; it gets
// only the printer. What it finds is moved into the returned closure, which carries it back to the
// main thread.
void PrinterPlugin::AnswerQuery(std::function<EncodableValue(RawPrinter&)> query,
                                std::unique_ptr<engine::MethodResult> result)
{
    listWorker.Submit(
        [printer = rawPrinter, query = std::move(query)]() -> PrintWorker::Answer {
            EncodableValue found = query(*printer);
            return [found = std::move(found)](engine::MethodResult& reply) { reply.success(found); };
        },
        std::move(result),
        [](engine::MethodResult& reply) { reply.error("TIMEOUT", listTimedOutMessage, EncodableValue(false)); });
}

void PrinterPlugin::PrintBytes(const EncodableValue& arguments, std::unique_ptr<engine::MethodResult> result)
{
    // Errors in this class carry false as their details, so the app finds its information in the
    // code and the message.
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
    // The name is optional: when it is absent or not a string, the print goes ahead with an empty
    // name instead of an argument error.
    const EncodableValue* nameValue = arguments.find("printerName");
    const std::string* name = nameValue ? nameValue->getIf<std::string>() : nullptr;

    // The bytes and the name are copied into the job, because the arguments belong to the call and
    // the job may run after this method has returned. A timeout shares the code "PRINT_ERROR" with
    // a failed print, and only the message tells them apart. A print that had already started may
    // still come out after the app was told it timed out.
    printWorker.Submit(
        [printer = rawPrinter, bytes = *bytes, name = name ? *name : std::string()]() -> PrintWorker::Answer {
            std::string message;
            if (printer->PrintRawBytes(bytes, name, message))
                return [](engine::MethodResult& reply) { reply.success(EncodableValue(false)); };
            return [message](engine::MethodResult& reply) { reply.error("PRINT_ERROR", message, EncodableValue(false)); };
        },
        std::move(result),
        [](engine::MethodResult& reply) { reply.error("PRINT_ERROR", printTimedOutMessage, EncodableValue(false)); });
}
