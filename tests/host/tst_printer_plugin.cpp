/*
 * Drives the printer plug-in through its method channel, against a scripted printer system, and
 * checks the answer to each call and the jobs that reached a printer. A test first runs
 * registerPlugin, which builds the messenger, the registrar, the app's end of the channel and the
 * fake, and only then scripts the fake through m_printers. send returns at once with a slot that
 * the answer fills later; call waits on that slot while the event loop runs. Tests about hung
 * prints or lists hold the fake and use a short limit, and cleanup releases it before taking
 * everything down.
 */
#include "fake_printer_system.h"
#include "printer_plugin.h"

#include <engine/method_channel.h>
#include <engine/queued_messenger.h>

#include <QTest>

#include <optional>

using engine::ByteList;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

namespace {

// A time limit the tests wait out, long enough for the call that follows it to be answered in time
// on a loaded machine.
constexpr std::chrono::milliseconds kShortLimit = 1s;

// The machines the table runs on.
struct Machine {
    // In the order the enumeration gives them; a print without a name goes to the first physical
    // one.
    std::vector<PrinterInfo> printers;
    std::string enumerationError;
    // When set, the text a failed print carries into the middle of the PRINT_ERROR message.
    std::string spoolerFailure;
};

// The two physical printers stand between two virtual ones, so taking simply the first or the last
// entry would show up as a wrong result. "Kitchen | back" has no port and carries in its name the
// bar that listPrintersWithPorts uses as its separator.
Machine shopCounter()
{
    return {{{"Microsoft Print to PDF", "PORTPROMPT:"},
             {"POS-80", "USB001"},
             {"Kitchen | back", ""},
             {"Microsoft XPS Document Writer", "XPSPort:"}}};
}

// Each entry has a name and a port, yet none may count as a printer: isAvailable must answer false
// and listPrinters an empty list.
Machine onlyVirtualPrinters()
{
    return {{{"Microsoft Print to PDF", "PORTPROMPT:"}, {"Fax", "SHRFAX:"}, {"Driver Queue", "nul:"}}};
}

// Adds the sample bytes to the given entries, replacing a "bytes" entry already there. Rows that
// need wrong or missing bytes therefore build their map by hand.
EncodableValue printArguments(EncodableMap extra = {})
{
    extra.insert_or_assign(EncodableValue("bytes"), EncodableValue(ByteList{0x1b, 0x40, 'H', 'i', 0x0a}));
    return EncodableValue(std::move(extra));
}

// The list answer expected from the plug-in; comparing with it checks the order as well as the
// names.
EncodableValue strings(std::initializer_list<const char*> texts)
{
    EncodableList list;
    for (const char* text : texts)
        list.emplace_back(text);
    return EncodableValue(std::move(list));
}

// One answer on the channel, as the app side sees it.
struct Reply {
    // "success", "error" or "notImplemented", after the handler that ran; "no reply" when call
    // gave up waiting.
    QString kind;
    // The result on success, the details on an error.
    EncodableValue value;
    QString code;
    QString message;
};

}  // namespace

// Lets the type be a column of a test table; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(engine::EncodableValue)
Q_DECLARE_METATYPE(Machine)

class TestPrinterPlugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each table row, also when a check failed and
    // the test returned early with prints or lists still held.
    void cleanup();
    void printBytes_data();
    void printBytes();
    void queries_data();
    void queries();
    void otherMethodsAreNotImplemented_data();
    void otherMethodsAreNotImplemented();
    void printPastTheTimeLimitAnswersPrintError();
    void printWaitingBehindAStuckOneNeverStarts();
    void listsAreAnsweredWhileAPrintIsStuck();
    void aHungListIsAnsweredWithinItsLimit_data();
    void aHungListIsAnsweredWithinItsLimit();

private:
    // A test shortens only the limit it waits out; the other keeps the plug-in's own value.
    void registerPlugin(std::chrono::milliseconds timeLimit = printTimeLimit,
                        std::chrono::milliseconds listLimit = listTimeLimit);
    // Sends the call; the answer, once it comes, lands in the returned slot.
    std::shared_ptr<std::optional<Reply>> send(const std::string& method, const EncodableValue& arguments);
    // Waits for the answer, so it can't be used for a call that is meant to stay stuck; send is
    // for those.
    Reply call(const std::string& method, const EncodableValue& arguments);

    // The registrar and the channel are built on a plain pointer to the messenger, so it is
    // created first and destroyed last.
    std::unique_ptr<engine::QueuedMessenger> m_messenger;
    std::unique_ptr<engine::PluginRegistrar> m_registrar;
    std::unique_ptr<engine::MethodChannel> m_appSide;
    FakePrinterSystem* m_printers = nullptr;  // owned by the plug-in
};

void TestPrinterPlugin::registerPlugin(std::chrono::milliseconds timeLimit, std::chrono::milliseconds listLimit)
{
    m_messenger = std::make_unique<engine::QueuedMessenger>();
    m_registrar = std::make_unique<engine::PluginRegistrar>(m_messenger.get());
    m_appSide = std::make_unique<engine::MethodChannel>(m_messenger.get(), printerChannelName);
    auto printers = std::make_unique<FakePrinterSystem>();
    // Taken before the move, which leaves the unique_ptr empty.
    m_printers = printers.get();
    PrinterPlugin::Register(m_registrar.get(), std::move(printers), timeLimit, listLimit);
}

void TestPrinterPlugin::cleanup()
{
    // Null when the test never registered the plug-in. The held calls are let go first, so that
    // none is still waiting in the fake while the plug-in is destroyed.
    if (m_printers) {
        m_printers->releasePrints();
        m_printers->releaseLists();
    }
    m_appSide.reset();
    m_registrar.reset();
    m_messenger.reset();
    // The fake went with the plug-in, so the pointer must not outlive it into the next test.
    m_printers = nullptr;
}

std::shared_ptr<std::optional<Reply>> TestPrinterPlugin::send(const std::string& method,
                                                               const EncodableValue& arguments)
{
    // Shared with the three handlers, which may run long after the caller has returned. An empty
    // slot means no answer yet; a second answer would overwrite the first.
    auto reply = std::make_shared<std::optional<Reply>>();
    m_appSide->invokeMethod(
        method, arguments,
        std::make_unique<engine::MethodResultFunctions>(
            [reply](const EncodableValue& value) { *reply = Reply{"success", value, {}, {}}; },
            [reply](const std::string& code, const std::string& message, const EncodableValue& details) {
                *reply = Reply{"error", details, QString::fromStdString(code), QString::fromStdString(message)};
            },
            [reply] { *reply = Reply{"notImplemented", {}, {}, {}}; }));
    return reply;
}

Reply TestPrinterPlugin::call(const std::string& method, const EncodableValue& arguments)
{
    const auto reply = send(method, arguments);
    // Answers are delivered by the event loop, which qWaitFor keeps running, for five seconds by
    // default. On a time-out the made-up kind fails the caller's comparison instead of an empty
    // slot being read.
    if (!QTest::qWaitFor([&] { return reply->has_value(); }))
        return Reply{"no reply", {}, {}, {}};
    return **reply;
}

void TestPrinterPlugin::printBytes_data()
{
    QTest::addColumn<Machine>("machine");
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<QString>("code");  // empty: success
    QTest::addColumn<QString>("message");
    // A job's target is the port where the printer has one, as USB001 for POS-80, and otherwise
    // the printer's name, as for "Kitchen | back".
    QTest::addColumn<QString>("printedOn");  // the port or printer that got the job; empty: nothing printed

    const EncodableValue noName = printArguments();
    QTest::newRow("no printerName prints on the first physical printer")
        << shopCounter() << noName << "" << "" << "USB001";
    // A name of the wrong type is ignored, while bytes of the wrong type are refused.
    QTest::newRow("printerName 5 acts as absent")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue(int32_t(5))}}) << ""
        << "" << "USB001";
    QTest::newRow("empty printerName acts as absent")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("")}}) << "" << ""
        << "USB001";
    QTest::newRow("printerName picks the printer")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("Kitchen | back")}})
        << "" << "" << "Kitchen | back";
    // 27 and 64 are the first two sample bytes, 0x1b and 0x40, but the type decides: only a byte
    // list is taken.
    QTest::newRow("bytes as a plain list of ints")
        << shopCounter()
        << EncodableValue(EncodableMap{
               {EncodableValue("bytes"), EncodableValue(EncodableList{EncodableValue(int32_t(27)),
                                                                      EncodableValue(int32_t(64))})}})
        << "INVALID_ARGS" << "'bytes' must be a Uint8List" << "";
    QTest::newRow("bytes as a string")
        << shopCounter() << EncodableValue(EncodableMap{{EncodableValue("bytes"), EncodableValue("\x1b@")}})
        << "INVALID_ARGS" << "'bytes' must be a Uint8List" << "";
    // The key is there with a null value, so the answer speaks of the type; "Missing" is kept for
    // a map without the key.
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
    // No fallback to POS-80, although it is installed: a printer asked for by name is either used
    // or refused.
    QTest::newRow("named virtual printer is refused")
        << shopCounter() << printArguments({{EncodableValue("printerName"), EncodableValue("Microsoft Print to PDF")}})
        << "PRINT_ERROR"
        << "Selected printer 'Microsoft Print to PDF' is a virtual/software printer. Only physical hardware receipt "
           "printers are supported."
        << "";
    QTest::newRow("no printers at all")
        << Machine{} << noName << "PRINT_ERROR"
        << "No printers found on this system. Install a receipt printer driver in Windows Settings > Printers & "
           "Scanners."
        << "";
    // The printers list fine and only the print fails. The spooler's text must appear unchanged
    // between the printer's name and the advice.
    QTest::newRow("failed spooler job without a port")
        << Machine{shopCounter().printers, {}, "OpenPrinter failed for 'Kitchen | back' (error 1801)."}
        << printArguments({{EncodableValue("printerName"), EncodableValue("Kitchen | back")}}) << "PRINT_ERROR"
        << "[Printer: 'Kitchen | back']\nSpooler print failed: OpenPrinter failed for 'Kitchen | back' (error "
           "1801).\n\nTROUBLESHOOTING:\n1. Ensure the printer is powered on and connected.\n2. The printer driver "
           "must support RAW/ESC-POS mode.\n3. Try installing the Generic/Text Only driver for this printer."
        << "";
}

void TestPrinterPlugin::printBytes()
{
    QFETCH(Machine, machine);
    QFETCH(EncodableValue, arguments);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, printedOn);
    // Must come before the lines below, since it creates the fake they fill in.
    registerPlugin();
    m_printers->printers = machine.printers;
    m_printers->enumerationError = machine.enumerationError;
    m_printers->spoolerFailure = machine.spoolerFailure;

    const Reply reply = call("printBytes", arguments);

    if (code.isEmpty()) {
        QCOMPARE(reply.kind, QString("success"));
        // A printed job also answers with the value false, so the kind of the answer tells success
        // from failure, not its value.
        QVERIFY(reply.value == EncodableValue(false));
    } else {
        QCOMPARE(reply.kind, QString("error"));
        QCOMPARE(reply.code, code);
        QCOMPARE(reply.message, message);
        QVERIFY(reply.value == EncodableValue(false));  // the details
    }
    const std::vector<FakePrinterSystem::Job> jobs = m_printers->jobs();
    if (printedOn.isEmpty()) {
        QVERIFY(jobs.empty());
    } else {
        QCOMPARE(jobs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(jobs[0].target), printedOn);
        // The rows that expect a job all carry a byte list under "bytes", so the pointer is not
        // null here.
        QVERIFY(jobs[0].bytes == *arguments.find("bytes")->getIf<ByteList>());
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
    // A name may hold a bar itself, so only the last bar separates the port: "Kitchen | back|" is
    // the name "Kitchen | back" with an empty port.
    QTest::newRow("listPrintersWithPorts joins with a bar, empty port leaves it last")
        << shopCounter() << "listPrintersWithPorts" << strings({"POS-80|USB001", "Kitchen | back|"});
    QTest::newRow("nameless records are skipped")
        << Machine{{{"", "USB002"}, {"POS-80", "USB001"}}} << "listPrinters" << strings({"POS-80"});
    // To the app a failed enumeration looks like a machine without printers: a success with an
    // empty list, not an error.
    QTest::newRow("failed enumeration lists nothing")
        << Machine{{}, "EnumPrinters error 5"} << "listPrinters" << EncodableValue(EncodableList{});
}

void TestPrinterPlugin::queries()
{
    QFETCH(Machine, machine);
    QFETCH(QString, method);
    QFETCH(EncodableValue, expected);
    registerPlugin();
    m_printers->printers = machine.printers;
    m_printers->enumerationError = machine.enumerationError;

    // The queries don't look at their arguments; printBytes would answer a string with
    // INVALID_ARGS.
    const Reply reply = call(method.toStdString(), EncodableValue("ignored"));

    QCOMPARE(reply.kind, QString("success"));
    QVERIFY(reply.value == expected);
}

void TestPrinterPlugin::otherMethodsAreNotImplemented_data()
{
    QTest::addColumn<QString>("method");
    // Method names are matched by exact case.
    QTest::newRow("PrintBytes") << "PrintBytes";
    QTest::newRow("printbytes") << "printbytes";
    QTest::newRow("isavailable") << "isavailable";
    QTest::newRow("openCashDrawer") << "openCashDrawer";
}

void TestPrinterPlugin::otherMethodsAreNotImplemented()
{
    QFETCH(QString, method);
    registerPlugin();
    m_printers->printers = shopCounter().printers;

    // The arguments would do for a print, so the name alone is the reason for the refusal.
    QCOMPARE(call(method.toStdString(), printArguments()).kind, QString("notImplemented"));
    QVERIFY(m_printers->jobs().empty());
}

void TestPrinterPlugin::printPastTheTimeLimitAnswersPrintError()
{
    registerPlugin(kShortLimit);
    m_printers->printers = shopCounter().printers;
    // Has to come before the call, or the print could finish within the limit.
    m_printers->holdPrints();

    const Reply reply = call("printBytes", printArguments());

    QCOMPARE(reply.kind, QString("error"));
    QCOMPARE(reply.code, QString("PRINT_ERROR"));
    QCOMPARE(reply.message, QString::fromUtf8(printTimedOutMessage));
    // The stuck print ends later; its outcome is not answered a second time.
    m_printers->releasePrints();
    // An answer of PRINT_ERROR after the limit doesn't mean nothing was printed: the job under way
    // still runs to its end and is recorded.
    QTRY_COMPARE(m_printers->jobs().size(), size_t(1));
    QCOMPARE(call("isAvailable", {}).kind, QString("success"));
}

void TestPrinterPlugin::printWaitingBehindAStuckOneNeverStarts()
{
    registerPlugin(kShortLimit);
    m_printers->printers = shopCounter().printers;
    m_printers->holdPrints();
    // Sent first, so it occupies the worker; the next one can only queue behind it until its own
    // limit runs out.
    const auto stuck = send("printBytes", printArguments());
    const auto waiting = send("printBytes", printArguments());
    QTRY_VERIFY(stuck->has_value() && waiting->has_value());
    QCOMPARE((*waiting)->code, QString("PRINT_ERROR"));

    m_printers->releasePrints();
    // The worker takes jobs in order, so this one is printed after the waiting one was dropped.
    QCOMPARE(call("printBytes", printArguments()).kind, QString("success"));
    // The stuck print and the last one. Had the waiting one been started after all, there would be
    // three.
    QCOMPARE(m_printers->jobs().size(), size_t(2));
}

void TestPrinterPlugin::listsAreAnsweredWhileAPrintIsStuck()
{
    registerPlugin();
    m_printers->printers = shopCounter().printers;
    m_printers->holdPrints();
    const auto print = send("printBytes", printArguments());

    QVERIFY(call("listPrinters", {}).value == strings({"POS-80", "Kitchen | back"}));
    // Still open, so the list was answered during the print and not after it.
    QVERIFY(!print->has_value());

    m_printers->releasePrints();
    QTRY_VERIFY(print->has_value());
    QCOMPARE((*print)->kind, QString("success"));
}

void TestPrinterPlugin::aHungListIsAnsweredWithinItsLimit_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("listPrinters") << "listPrinters";
    QTest::newRow("isAvailable") << "isAvailable";
    QTest::newRow("listPrintersWithPorts") << "listPrintersWithPorts";
}

// A spooler or CUPS server that hangs while listing: the main thread goes on answering, and the
// list is answered with a time-out instead of never.
void TestPrinterPlugin::aHungListIsAnsweredWithinItsLimit()
{
    QFETCH(QString, method);
    // Only the list limit is short.
    registerPlugin(printTimeLimit, kShortLimit);
    m_printers->printers = shopCounter().printers;
    m_printers->holdLists();

    const auto hung = send(method.toStdString(), {});
    // Answered while the list hangs, which needs a free main thread. The check below makes sure
    // that this came before the list's one second was over.
    QCOMPARE(call("openCashDrawer", {}).kind, QString("notImplemented"));
    QVERIFY(!hung->has_value());
    QTRY_VERIFY(hung->has_value());
    QCOMPARE((*hung)->kind, QString("error"));
    QCOMPARE((*hung)->code, QString("TIMEOUT"));
    QCOMPARE((*hung)->message, QString::fromUtf8(listTimedOutMessage));

    // Once the system answers again, so does the channel; the late answer was dropped.
    m_printers->releaseLists();
    QCOMPARE(call("listPrinters", {}).kind, QString("success"));
}

// Runs without a GUI application; the event loop of the core application is enough to deliver the
// answers.
QTEST_GUILESS_MAIN(TestPrinterPlugin)
#include "tst_printer_plugin.moc"
