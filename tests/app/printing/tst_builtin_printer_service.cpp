/*
 * Sends listing, checking and printing calls from the client to a host in the same process, then
 * compares the outcome with what the fake printers recorded or the text of the failure. Most tests
 * begin with startHost(), which has to run before m_printers is used. Two tests set up a bare
 * messenger instead, one with no handler and one whose handler keeps the results unanswered, to
 * see how the client fails by itself. cleanup() takes down whichever of these was built. The
 * decoding and console log tests need no host.
 */
#include "await_task.h"
#include "fake_printer_system.h"
#include "printer_plugin.h"
#include "printing/builtin_printer_service.h"
#include "core/backend/host_channel.h"
#include "core/base/clock.h"

#include <engine/method_channel.h>
#include <engine/queued_messenger.h>

#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QString noPrinter = QStringLiteral(
    "No printer detected on this device.\n\nPlease ensure:\n• The printer is powered on\n• The USB/LAN cable is "
    "connected");

// One printer of each kind the host treats differently: a virtual one that is never listed, one on
// a USB port that can be written to directly, and one without a port that is reached through the
// spooler.
std::vector<PrinterInfo> shopCounter()
{
    return {{"Microsoft Print to PDF", "PORTPROMPT:"}, {"pos-80", "USB001"}, {"Back Office", ""}};
}

// The text a call fails with, or "" when it succeeds.
QString failureOf(const std::function<QCoro::Task<>()>& call)
{
    // The call is made inside the try, so a failure is caught whether it comes at the start or
    // while waiting. This is why the parameter is a function and not a task already under way.
    try {
        awaitTask(call());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

}  // namespace

// The app's printer client against the host's printer plug-in, over the engine's messenger and
// codec in this process, with a fake printer system under the plug-in.
class TestBuiltinPrinterService : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void listPrintersRaw();
    void verifyPrinterConnection_data();
    void verifyPrinterConnection();
    void printBytesReachesThePrinter_data();
    void printBytesReachesThePrinter();
    void hostRefusalIsRethrown();
    void printPastTheHostsTimeLimit();
    void noHandlerOnTheChannel();
    void aHostThatNeverAnswers_data();
    void aHostThatNeverAnswers();
    void decodeEscPos_data();
    void decodeEscPos();
    void consoleCopyOfADocumentWithoutText();

private:
    void startHost(std::chrono::milliseconds timeLimit = printTimeLimit);

    // The registrar and the silent host keep plain pointers to the messenger, so it is declared
    // first and destroyed last.
    std::unique_ptr<engine::QueuedMessenger> m_messenger;
    std::unique_ptr<engine::PluginRegistrar> m_registrar;
    FakePrinterSystem* m_printers = nullptr;  // owned by the plug-in
    // A host that takes every call and answers none, as one whose main thread hangs would.
    std::unique_ptr<engine::MethodChannel> m_silentHost;
    std::vector<std::unique_ptr<engine::MethodResult>> m_unanswered;
};

void TestBuiltinPrinterService::startHost(std::chrono::milliseconds timeLimit)
{
    m_messenger = std::make_unique<engine::QueuedMessenger>();
    m_registrar = std::make_unique<engine::PluginRegistrar>(m_messenger.get());
    auto printers = std::make_unique<FakePrinterSystem>();
    // Taken before the move below, after which the plug-in owns the object and this pointer is the
    // only way for a test to reach it.
    m_printers = printers.get();
    m_printers->printers = shopCounter();
    // The handler is in place before the client gets the messenger, so no call can find the
    // channel empty.
    PrinterPlugin::Register(m_registrar.get(), std::move(printers), timeLimit);
    HostChannel::setMessenger(m_messenger.get());
}

void TestBuiltinPrinterService::cleanup()
{
    // Undoes the time scale of aHostThatNeverAnswers(), which would otherwise speed up the tests
    // that follow.
    Clock::reset();
    // The silent host and the results it kept both depend on the messenger, so they go before it.
    m_silentHost.reset();
    m_unanswered.clear();
    // Held prints are released while the plug-in, and with it the fake, still exists. Tests that
    // never called startHost() have a null pointer here.
    if (m_printers)
        m_printers->releasePrints();
    // The client lets go of the messenger before it is destroyed and is not left with a dangling
    // pointer.
    HostChannel::setMessenger(nullptr);
    m_registrar.reset();
    m_messenger.reset();
    // Stops the next cleanup from using the destroyed fake when the next test starts no host.
    m_printers = nullptr;
}

void TestBuiltinPrinterService::listPrintersRaw()
{
    startHost();
    // The virtual printer is filtered out and the rest keep the host's order.
    QCOMPARE(awaitTask(BuiltinPrinterService::listPrintersRaw()), (QStringList{"pos-80", "Back Office"}));
}

void TestBuiltinPrinterService::verifyPrinterConnection_data()
{
    QTest::addColumn<std::vector<PrinterInfo>>("printers");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("failure");

    QTest::newRow("no printer, no name") << std::vector<PrinterInfo>{} << std::optional<QString>() << noPrinter;
    // With no printer at all, the general message wins over the one about the configured name.
    QTest::newRow("no printer, a name") << std::vector<PrinterInfo>{} << std::optional<QString>("pos-80")
                                        << noPrinter;
    // A virtual printer does not count, so this ends in the same message as an empty list.
    QTest::newRow("only virtual printers") << std::vector<PrinterInfo>{{"Fax", "SHRFAX:"}}
                                           << std::optional<QString>() << noPrinter;
    QTest::newRow("names match trimmed, ignoring case")
        << shopCounter() << std::optional<QString>(" POS-80 ") << "";
    QTest::newRow("an empty name checks only for a printer") << shopCounter() << std::optional<QString>("") << "";
    // Spaces are not an empty name, so the lookup takes place, and trimmed they equal no printer.
    // The message quotes the name as given.
    QTest::newRow("spaces only match nothing")
        << shopCounter() << std::optional<QString>("   ")
        << "Configured printer \"   \" not found on this device. Please check connection.";
    QTest::newRow("an unknown name")
        << shopCounter() << std::optional<QString>("Kitchen")
        << "Configured printer \"Kitchen\" not found on this device. Please check connection.";
}

void TestBuiltinPrinterService::verifyPrinterConnection()
{
    QFETCH(std::vector<PrinterInfo>, printers);
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, failure);
    startHost();
    // Set after startHost(), which fills in the default printers.
    m_printers->printers = printers;

    QCOMPARE(failureOf([&] { return BuiltinPrinterService::verifyPrinterConnection(name); }), failure);
}

void TestBuiltinPrinterService::printBytesReachesThePrinter_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");

    // The virtual printer comes first in the list but is passed over, so the job goes to the port
    // of pos-80.
    QTest::newRow("no name: the host's first physical printer")
        << std::optional<QString>() << "port" << "USB001";
    QTest::newRow("an empty name is not sent") << std::optional<QString>("") << "port" << "USB001";
    // Printing does not trim the name, unlike the connection check, so the spooler receives it
    // with both spaces.
    QTest::newRow("the name is sent as stored, spaces and all")
        << std::optional<QString>(" Back Office ") << "spooler" << " Back Office ";
}

void TestBuiltinPrinterService::printBytesReachesThePrinter()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, path);
    QFETCH(QString, target);
    startHost();
    // The literal is split because a hex escape takes in every hex digit after it: unsplit,
    // "\x10Caf" would be read as one escape.
    QByteArray document("\x1b@\x1c.\x1bt\x10" "Caf\xE9\n\x1dVA\x10");
    // The constructor above stops at a zero byte, so zero is appended separately. Together with
    // 0xFF it shows that the channel carries raw bytes and not text.
    document.append('\0').append(char(0xFF));

    QCOMPARE(failureOf([&] { return BuiltinPrinterService::printBytes(document, name); }), QString());

    const std::vector<FakePrinterSystem::Job> jobs = m_printers->jobs();
    // Exactly one job, so nothing was sent twice. A failed comparison leaves the test, which keeps
    // jobs[0] from being read when there is none.
    QCOMPARE(jobs.size(), size_t(1));
    QCOMPARE(QString::fromStdString(jobs[0].path), path);
    QCOMPARE(QString::fromStdString(jobs[0].target), target);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(jobs[0].bytes.data()), qsizetype(jobs[0].bytes.size())),
             document);
}

void TestBuiltinPrinterService::hostRefusalIsRethrown()
{
    startHost();
    // Kitchen is not among the host's printers, yet the job gets as far as the spooler: printBytes
    // does not look the name up first.
    m_printers->spoolerFailure = "OpenPrinter failed for 'Kitchen' (error 1801).";

    try {
        awaitTask(BuiltinPrinterService::printBytes("\x1b@", QStringLiteral("Kitchen")));
        QFAIL("the print did not fail");
    } catch (const HostChannelError& error) {
        QCOMPARE(error.code(), QString("PRINT_ERROR"));
        // Only the beginning is compared: the printer's name, the host's own prefix and the start
        // of the system's reason.
        QVERIFY(error.message().startsWith("[Printer: 'Kitchen']\nSpooler print failed: OpenPrinter failed"));
        QCOMPARE(QString::fromUtf8(error.what()), error.message());
    }
}

void TestBuiltinPrinterService::printPastTheHostsTimeLimit()
{
    // Here the host gives up, after 100 ms, and its answer arrives as an ordinary failure well
    // before the client's own limit. aHostThatNeverAnswers() covers the client's limit.
    startHost(100ms);
    m_printers->holdPrints();

    QCOMPARE(failureOf([] { return BuiltinPrinterService::printBytes("\x1b@"); }),
             QString::fromUtf8(printTimedOutMessage));
}

void TestBuiltinPrinterService::noHandlerOnTheChannel()
{
    // A messenger without a plug-in: the call gets an empty reply, which the client has to turn
    // into an error naming the method and the channel.
    m_messenger = std::make_unique<engine::QueuedMessenger>();
    HostChannel::setMessenger(m_messenger.get());

    try {
        awaitTask(BuiltinPrinterService::listPrintersRaw());
        QFAIL("the call did not fail");
    } catch (const HostChannelError& error) {
        QCOMPARE(error.code(), QString("NOT_IMPLEMENTED"));
        QCOMPARE(QString::fromUtf8(error.what()),
                 QString("No implementation found for method listPrinters on channel com.brevanto/builtin_printer"));
    }
}

void TestBuiltinPrinterService::aHostThatNeverAnswers_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<QString>("failure");
    QTest::newRow("listPrinters") << false << BuiltinPrinterService::listTimedOutText;
    QTest::newRow("printBytes") << true << BuiltinPrinterService::printTimedOutText;
}

// Every call on the channel ends within its limit with a clear failure, whatever the host does.
void TestBuiltinPrinterService::aHostThatNeverAnswers()
{
    QFETCH(bool, print);
    QFETCH(QString, failure);
    m_messenger = std::make_unique<engine::QueuedMessenger>();
    m_silentHost = std::make_unique<engine::MethodChannel>(m_messenger.get(), BuiltinPrinterService::channelName);
    m_silentHost->setMethodCallHandler([this](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
        m_unanswered.push_back(std::move(result));
    });
    HostChannel::setMessenger(m_messenger.get());
    // 30 s of kiosk time pass in 300 ms.
    Clock::setTimeScale(100);

    // The listing is reached through verifyPrinterConnection(), so this also shows that a silent
    // host is reported as a timeout and not as a missing printer.
    if (print)
        QCOMPARE(failureOf([] { return BuiltinPrinterService::printBytes("\x1b@"); }), failure);
    else
        QCOMPARE(failureOf([] { return BuiltinPrinterService::verifyPrinterConnection(); }), failure);
    // One call only: the client does not try again after the limit.
    QCOMPARE(m_unanswered.size(), size_t(1));

    // The answer that comes after the limit changes nothing.
    m_unanswered.front()->success(engine::EncodableValue(false));
    // Delivers the late answer while the client is still connected. Without this it could stay
    // queued past the end of the test.
    QCoreApplication::processEvents();
}

void TestBuiltinPrinterService::decodeEscPos_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Parameters go even when they are printable, as "8" and 0x22, the quote mark, are here. The
    // length of 11 takes in the literal's closing zero, which decodes to nothing.
    QTest::newRow("commands go with their parameters")
        << QByteArray("\x1b!8Hi\x1d!\x22" "A\n", 11) << "HiA\n";
    QTest::newRow("FS takes one byte") << QByteArray("\x1c.B") << "B";
    QTest::newRow("CR is dropped") << QByteArray("a\r\nb") << "a\nb";
    // One byte stands for each sign, so the text must be mapped through the code table and not
    // read as UTF-8.
    QTest::newRow("pound and euro signs") << QByteArray("\xA3" "1 \x80" "2") << "£1 €2";
    QTest::newRow("code table 16 letters") << QByteArray("Caf\xE9 \xA0\x9C\xF1") << "Café \u00A0œñ";
    // A control character, DEL and a byte with no character in the table vanish without a
    // placeholder.
    QTest::newRow("other bytes are dropped") << QByteArray("a\x07\x7f\x81" "b") << "ab";
}

void TestBuiltinPrinterService::decodeEscPos()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(BuiltinPrinterService::decodeEscPos(bytes), text);
}

void TestBuiltinPrinterService::consoleCopyOfADocumentWithoutText()
{
    const QString rule(62, QChar(u'═'));
    // ignoreMessage() is the check itself: the test fails if this exact message is not logged. It
    // must therefore come before the call. The single argument fills all three %1 places.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("\n╔%1╗\n║ 🖨️  [PRINTER LOG] Report\n"
                                                              "║ Target: Default Printer | Total Bytes: 4\n╠%1╣\n"
                                                              "║ (ESC/POS binary stream - no plain text decoded)\n"
                                                              "╚%1╝\n")
                                                   .arg(rule)));
    // The four bytes are one command with its parameters, so decoding leaves no text and the log
    // shows the notice instead.
    BuiltinPrinterService::logReceiptToConsole(QStringLiteral("Report"), QByteArray("\x1dVA\x10"), QString());
}

QTEST_GUILESS_MAIN(TestBuiltinPrinterService)
#include "tst_builtin_printer_service.moc"
