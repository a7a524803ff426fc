#include "fake_printer_system.h"
#include "printer_plugin.h"

#include <engine/method_channel.h>
#include <engine/queued_messenger.h>

#include <QTest>

using engine::ByteList;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The machines the table runs on.
struct Machine {
    std::vector<PrinterInfo> printers;
    std::string enumerationError;
    std::string printFailure;
};

Machine shopCounter()
{
    return {{{"Microsoft Print to PDF", "PORTPROMPT:"},
             {"POS-80", "USB001"},
             {"Kitchen | back", ""},
             {"Microsoft XPS Document Writer", "XPSPort:"}}};
}

Machine onlyVirtualPrinters()
{
    return {{{"Microsoft Print to PDF", "PORTPROMPT:"}, {"Fax", "SHRFAX:"}, {"Driver Queue", "nul:"}}};
}

EncodableValue printArguments(EncodableMap extra = {})
{
    extra.insert_or_assign(EncodableValue("bytes"), EncodableValue(ByteList{0x1b, 0x40, 'H', 'i', 0x0a}));
    return EncodableValue(std::move(extra));
}

EncodableValue strings(std::initializer_list<const char*> texts)
{
    EncodableList list;
    for (const char* text : texts)
        list.emplace_back(text);
    return EncodableValue(std::move(list));
}

// One answer on the channel, as the app side sees it.
struct Reply {
    QString kind;
    EncodableValue value;
    QString code;
    QString message;
};

}  // namespace

Q_DECLARE_METATYPE(engine::EncodableValue)
Q_DECLARE_METATYPE(Machine)

class TestPrinterPlugin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printBytes_data();
    void printBytes();
    void queries_data();
    void queries();
    void otherMethodsAreNotImplemented_data();
    void otherMethodsAreNotImplemented();
    void virtualPrinterMarkers_data();
    void virtualPrinterMarkers();

private:
    Reply call(const std::string& method, const EncodableValue& arguments);

    std::unique_ptr<engine::QueuedMessenger> m_messenger;
    std::unique_ptr<engine::PluginRegistrar> m_registrar;
    FakePrinterSystem* m_printers = nullptr;  // owned by the plug-in
};

void TestPrinterPlugin::init()
{
    m_messenger = std::make_unique<engine::QueuedMessenger>();
    m_registrar = std::make_unique<engine::PluginRegistrar>(m_messenger.get());
    auto printers = std::make_unique<FakePrinterSystem>();
    m_printers = printers.get();
    PrinterPlugin::Register(m_registrar.get(), std::move(printers));
}

void TestPrinterPlugin::cleanup()
{
    m_registrar.reset();
    m_messenger.reset();
}

Reply TestPrinterPlugin::call(const std::string& method, const EncodableValue& arguments)
{
    std::optional<Reply> reply;
    engine::MethodChannel channel(m_messenger.get(), printerChannelName);
    channel.invokeMethod(method, arguments,
                         std::make_unique<engine::MethodResultFunctions>(
                             [&](const EncodableValue& value) { reply = Reply{"success", value, {}, {}}; },
                             [&](const std::string& code, const std::string& message, const EncodableValue& details) {
                                 reply = Reply{"error", details, QString::fromStdString(code),
                                               QString::fromStdString(message)};
                             },
                             [&] { reply = Reply{"notImplemented", {}, {}, {}}; }));
    if (!QTest::qWaitFor([&] { return reply.has_value(); }))
        return Reply{"no reply", {}, {}, {}};
    return *reply;
}

void TestPrinterPlugin::printBytes_data()
{
    QTest::addColumn<Machine>("machine");
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<QString>("code");  // empty: success
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("printedOn");  // empty: nothing printed

    const EncodableValue noName = printArguments();
    QTest::newRow("no printerName prints on the first physical printer")
        << shopCounter() << noName << "" << "" << "POS-80";
    QTest::newRow("printerName 5 acts as absent")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue(int32_t(5))}}) << ""
        << "" << "POS-80";
    QTest::newRow("empty printerName acts as absent")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("")}}) << "" << ""
        << "POS-80";
    QTest::newRow("printerName picks the printer")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("Kitchen | back")}})
        << "" << "" << "Kitchen | back";
    QTest::newRow("bytes as a plain list of ints")
        << shopCounter()
        << EncodableValue(EncodableMap{
               {EncodableValue("bytes"), EncodableValue(EncodableList{EncodableValue(int32_t(27)),
                                                                      EncodableValue(int32_t(64))})}})
        << "INVALID_ARGS" << "'bytes' must be a Uint8List" << "";
    QTest::newRow("bytes as a string")
        << shopCounter() << EncodableValue(EncodableMap{{EncodableValue("bytes"), EncodableValue("\x1b@")}})
        << "INVALID_ARGS" << "'bytes' must be a Uint8List" << "";
    QTest::newRow("bytes null") << shopCounter()
                                << EncodableValue(EncodableMap{{EncodableValue("bytes"), EncodableValue()}})
                                << "INVALID_ARGS" << "'bytes' must be a Uint8List" << "";
    QTest::newRow("a string instead of a map")
        << shopCounter() << EncodableValue("bytes") << "INVALID_ARGS" << "Expected map arguments" << "";
    QTest::newRow("no arguments") << shopCounter() << EncodableValue() << "INVALID_ARGS"
                                  << "Expected map arguments" << "";
    QTest::newRow("map without bytes")
        << shopCounter() << EncodableValue(EncodableMap{{EncodableValue("printerName"), EncodableValue("POS-80")}})
        << "INVALID_ARGS" << "Missing 'bytes' argument" << "";
    QTest::newRow("named virtual printer is refused")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("Microsoft Print to PDF")}})
        << "PRINT_ERROR"
        << "Selected printer 'Microsoft Print to PDF' is a virtual/software printer. Only physical hardware receipt "
           "printers are supported."
        << "";
    QTest::newRow("unknown name is not refused before printing")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("Bar")}}) << "" << ""
        << "Bar";
    QTest::newRow("no printers at all")
        << Machine{} << noName << "PRINT_ERROR"
        << "No printers found on this system. Install a receipt printer driver in Windows Settings > Printers & "
           "Scanners."
        << "";
    QTest::newRow("only virtual printers")
        << onlyVirtualPrinters() << noName << "PRINT_ERROR"
        << "No physical receipt printers found on this system. Please connect a physical receipt printer (e.g. "
           "POS80)."
        << "";
    QTest::newRow("printer the system knows as virtual is skipped")
        << Machine{{{"Cloud Queue", "", true}, {"POS-80", "USB001"}}} << noName << "" << "" << "POS-80";
    QTest::newRow("enumeration fails") << Machine{{}, "EnumPrinters error 5"} << noName << "PRINT_ERROR"
                                       << "Failed to enumerate printers (EnumPrinters error 5)." << "";
    QTest::newRow("failed print names printer and port")
        << Machine{shopCounter().printers, {}, "Spooler print failed: offline"} << noName << "PRINT_ERROR"
        << "[Printer: 'POS-80', Port: 'USB001']\nSpooler print failed: offline" << "";
    QTest::newRow("failed print without a port")
        << Machine{shopCounter().printers, {}, "Spooler print failed: offline"}
        << printArguments({{EncodableValue("printerName"), EncodableValue("Kitchen | back")}}) << "PRINT_ERROR"
        << "[Printer: 'Kitchen | back']\nSpooler print failed: offline" << "";
}

void TestPrinterPlugin::printBytes()
{
    QFETCH(Machine, machine);
    QFETCH(EncodableValue, arguments);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, printedOn);
    m_printers->printers = machine.printers;
    m_printers->enumerationError = machine.enumerationError;
    m_printers->printFailure = machine.printFailure;

    const Reply reply = call("printBytes", arguments);

    if (code.isEmpty()) {
        QCOMPARE(reply.kind, QString("success"));
        QVERIFY(reply.value == EncodableValue(false));
    } else {
        QCOMPARE(reply.kind, QString("error"));
        QCOMPARE(reply.code, code);
        QCOMPARE(reply.message, message);
        QVERIFY(reply.value == EncodableValue(false));  // the details
    }
    if (printedOn.isEmpty()) {
        QVERIFY(m_printers->jobs.empty());
    } else {
        QCOMPARE(m_printers->jobs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_printers->jobs[0].printer), printedOn);
        QVERIFY(m_printers->jobs[0].bytes == *arguments.find("bytes")->getIf<ByteList>());
    }
}

void TestPrinterPlugin::queries_data()
{
    QTest::addColumn<Machine>("machine");
    QTest::addColumn<QString>("method");
    QTest::addColumn<EncodableValue>("expected");

    QTest::newRow("isAvailable with a thermal printer") << shopCounter() << "isAvailable" << EncodableValue(true);
    QTest::newRow("isAvailable with only virtual printers")
        << onlyVirtualPrinters() << "isAvailable" << EncodableValue(false);
    QTest::newRow("listPrinters keeps order, drops virtual")
        << shopCounter() << "listPrinters" << strings({"POS-80", "Kitchen | back"});
    QTest::newRow("listPrinters with only virtual printers")
        << onlyVirtualPrinters() << "listPrinters" << EncodableValue(EncodableList{});
    QTest::newRow("listPrintersWithPorts joins with a bar, empty port leaves it last")
        << shopCounter() << "listPrintersWithPorts" << strings({"POS-80|USB001", "Kitchen | back|"});
    QTest::newRow("nameless records are skipped")
        << Machine{{{"", "USB002"}, {"POS-80", "USB001"}}} << "listPrinters" << strings({"POS-80"});
    QTest::newRow("failed enumeration lists nothing")
        << Machine{{}, "EnumPrinters error 5"} << "listPrinters" << EncodableValue(EncodableList{});
}

void TestPrinterPlugin::queries()
{
    QFETCH(Machine, machine);
    QFETCH(QString, method);
    QFETCH(EncodableValue, expected);
    m_printers->printers = machine.printers;
    m_printers->enumerationError = machine.enumerationError;

    const Reply reply = call(method.toStdString(), EncodableValue("ignored"));

    QCOMPARE(reply.kind, QString("success"));
    QVERIFY(reply.value == expected);
}

void TestPrinterPlugin::otherMethodsAreNotImplemented_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("PrintBytes") << "PrintBytes";
    QTest::newRow("printbytes") << "printbytes";
    QTest::newRow("isavailable") << "isavailable";
    QTest::newRow("openCashDrawer") << "openCashDrawer";
}

void TestPrinterPlugin::otherMethodsAreNotImplemented()
{
    QFETCH(QString, method);
    m_printers->printers = shopCounter().printers;

    QCOMPARE(call(method.toStdString(), printArguments()).kind, QString("notImplemented"));
    QVERIFY(m_printers->jobs.empty());
}

void TestPrinterPlugin::virtualPrinterMarkers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("isVirtual");

    QTest::newRow("thermal printer on USB") << "POS-80" << "USB001" << false;
    QTest::newRow("printer without a port") << "POS-80" << "" << false;
    QTest::newRow("nameless printer without a port") << "" << "" << false;
    QTest::newRow("whole port FILE: whatever the name") << "POS-80" << "FILE:" << true;
    QTest::newRow("whole port in lower case") << "POS-80" << "nul:" << true;
    QTest::newRow("whole port PORTPROMPT:") << "Printer" << "PORTPROMPT:" << true;
    QTest::newRow("whole-port marker inside a longer port") << "POS-80" << "MYFILE:" << false;
    QTest::newRow("port holding pdf") << "Queue" << "cups-pdf:/" << true;
    QTest::newRow("port holding send") << "Queue" << "Send To OneNote" << true;
    QTest::newRow("name holding fax in any case") << "Brother fAx-2840" << "USB002" << true;
    QTest::newRow("Microsoft Print to PDF") << "Microsoft Print to PDF" << "Ne01:" << true;
    QTest::newRow("XPS Document Writer") << "Microsoft XPS Document Writer" << "" << true;
    QTest::newRow("OneNote") << "OneNote for Windows 10" << "nul" << true;
    QTest::newRow("non-ASCII name") << "Küchendrucker" << "COM3:" << false;
}

void TestPrinterPlugin::virtualPrinterMarkers()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(bool, isVirtual);
    QCOMPARE(PrinterPlugin::IsVirtualPrinter(name.toStdString(), port.toStdString()), isVirtual);
}

QTEST_GUILESS_MAIN(TestPrinterPlugin)
#include "tst_printer_plugin.moc"
