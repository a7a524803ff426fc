// The host's Windows code that needs no engine view (Wine): the command line it hands to the app,
// and the printer channel answered through Wine's spooler and a printer port backed by a file.
#include "check.h"
#include "windows_fixtures.h"

#include "command_line_win.h"
#include "printer_plugin.h"

#include <engine/method_call.h>

#include <windows.h>
#include <winspool.h>

#include <optional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using engine::ByteList;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The runner backs the port COM3 with this file (run-under-wine --file-port com3). Not "com3": that
// name is the port itself wherever it stands in a path.
const fs::path com3File = "C:\\ports\\com3-port.bin";

// ---- the command line ----

// Runs this program with the command line's arguments and gives back what it read from them.
std::vector<std::string> argumentsOfChild(const std::wstring& arguments)
{
    // Stays in scope until the function returns, so the output file is read before the folder
    // object is destroyed.
    const fixtures::TemporaryFolder folder;
    const fs::path output = folder.path() / "arguments.txt";
    const fs::path program = fixtures::thisProgram();
    // The quoted program path is the command line's first word, then come the two arguments of
    // child mode. The tested text goes last and unquoted, so the child's parser meets it exactly
    // as the table row has it.
    const std::wstring commandLine =
        L"\"" + program.wstring() + L"\" --write-arguments \"" + output.wstring() + L"\" " + arguments;
    // The one-item list equals no row of the table, so a child that fails shows up as a mismatch
    // instead of passing for a child without arguments.
    if (fixtures::runToEnd(program, commandLine, folder.path()) != 0)
        return {"<child failed>"};
    std::vector<std::string> lines;
    std::istringstream text(fixtures::readFile(output));
    // getline gives no extra line after the final newline: an empty file becomes an empty list,
    // and "\nempty\n" becomes {"", "empty"}, so an empty argument is kept. An argument with a
    // newline inside would come back as two.
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// Each row goes through a real process start, so the split is tested on the command line Windows
// hands over and not on a string passed to a function.
void commandLineIsSplitAsTheShellDoes()
{
    // Backslashes count as escapes only before a quote. In the fifth row the one after "trailing"
    // stays as it is, while the two before the closing quote become one and the quote still closes
    // the argument. The last row has a character beyond 16 bits, which reaches the child as a
    // surrogate pair and must come out as one UTF-8 sequence.
    const std::vector<std::pair<std::wstring, std::vector<std::string>>> table{
        {L"", {}},
        {L"--kiosk plain", {"--kiosk", "plain"}},
        {L"\"C:\\Program Files\\Tavrello\" last", {"C:\\Program Files\\Tavrello", "last"}},
        {L"say \\\"hi\\\" \"a \\\"quoted\\\" word\"", {"say", "\"hi\"", "a \"quoted\" word"}},
        {L"C:\\trailing\\ \"C:\\in quotes\\\\\"", {"C:\\trailing\\", "C:\\in quotes\\"}},
        {L"\"\" empty", {"", "empty"}},
        {L"K\u00fcche \u5bff\u53f8 \U0001F355", {"Küche", "寿司", "🍕"}},
    };
    for (const auto& [arguments, expected] : table)
        CHECK_EQUAL(argumentsOfChild(arguments), expected);
}

// Null, empty and malformed text all give an empty string, so a caller cannot tell them apart by
// the result.
void utf16IsConvertedOrRefused()
{
    CHECK_EQUAL(Utf16ToUtf8(nullptr), std::string());
    CHECK_EQUAL(Utf16ToUtf8(L""), std::string());
    CHECK_EQUAL(Utf16ToUtf8(L"Caf\u00e9 \U0001F355"), std::string("Café 🍕"));
    // 0xD800 is the first half of a surrogate pair and 'b' cannot be its second half. The whole
    // text is refused: the result is neither "ab" nor a string with a replacement character.
    const wchar_t loneSurrogate[] = {L'a', wchar_t(0xD800), L'b', 0};
    CHECK_EQUAL(Utf16ToUtf8(loneSurrogate), std::string());
}

// ---- the printer channel ----

// A printer installed in Wine's spooler for one case and deleted after it.
class InstalledPrinter
{
public:
    // Throws when the printer cannot be added. The destructor does not run then, so it only ever
    // meets a valid handle.
    InstalledPrinter(const wchar_t* name, const wchar_t* port) : name(name)
    {
        // Wine's own driver, whose files every Wine prefix has: the kiosk sends RAW jobs, so
        // which driver a printer has does not matter to it.
        static const bool driverAdded = [] {
            // The static runs this once per process and keeps the result for all later printers;
            // if the driver could not be added, each of them throws.
            DRIVER_INFO_3W driver{};
            driver.cVersion = 3;
            driver.pName = const_cast<wchar_t*>(L"Generic / Text Only");
            driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
            driver.pDataFile = const_cast<wchar_t*>(L"wineps.drv");
            driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
            return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES) != 0;
        }();
        // The level passed to AddPrinterW, 2, must match this structure, and the driver name must
        // be the one registered above. A printer name that already exists is refused, so two live
        // objects cannot share one.
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<wchar_t*>(name);
        info.pPortName = const_cast<wchar_t*>(port);
        info.pDriverName = const_cast<wchar_t*>(L"Generic / Text Only");
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        printer = driverAdded ? AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info)) : nullptr;
        if (!printer)
            throw std::runtime_error("the spooler refused a test printer: error " + std::to_string(GetLastError()));
    }
    // Also runs when a CHECK throws, so a failed case leaves no printer behind to upset the exact
    // lists the next case expects. DeletePrinter needs the open handle and therefore comes first.
    ~InstalledPrinter()
    {
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
    // A copy would delete the printer and close its handle a second time.
    InstalledPrinter(const InstalledPrinter&) = delete;
    InstalledPrinter& operator=(const InstalledPrinter&) = delete;

private:
    const wchar_t* name;
    HANDLE printer = nullptr;
};

// One answer on the channel, as the app side sees it.
struct Reply {
    // One of "success", "error", "notImplemented" or "no reply". The code and message are filled
    // only for "error", where the value holds the error's details.
    std::string kind;
    EncodableValue value;
    std::string code;
    std::string message;
};

// The plug-in over the system's printing, as the host registers it.
class PrinterChannel
{
public:
    // Only the port's write limit can be changed by a case; printing and listing keep the host's
    // own limits.
    explicit PrinterChannel(std::chrono::milliseconds portWriteLimit = portWriteTimeLimit)
        : plugin(CreateSystemPrinterSystem(portWriteLimit), printTimeLimit, listTimeLimit)
    {
    }

    // Sends the call and runs the message loop until it is answered.
    Reply call(const std::string& method, EncodableValue arguments = {})
    {
        // The three callbacks share ownership, so one that is kept beyond this call still writes
        // to live memory. An empty optional means no answer yet.
        auto reply = std::make_shared<std::optional<Reply>>();
        plugin.DispatchMethodCall(
            engine::MethodCall(method, std::move(arguments)),
            std::make_unique<engine::MethodResultFunctions>(
                [reply](const EncodableValue& value) { *reply = Reply{"success", value, {}, {}}; },
                [reply](const std::string& code, const std::string& message, const EncodableValue& details) {
                    *reply = Reply{"error", details, code, message};
                },
                [reply] { *reply = Reply{"notImplemented", {}, {}, {}}; }));
        MSG message;
        // The answer is tested first, because GetMessageW blocks: a reply given during the
        // dispatch above would otherwise wait for an unrelated message. WM_QUIT (0) or an error
        // (-1) ends the loop and gives "no reply".
        while (!reply->has_value() && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        return reply->value_or(Reply{"no reply", {}, {}, {}});
    }

private:
    PrinterPlugin plugin;
};

// Without a name the key is left out altogether, which leaves the choice of printer to the
// plug-in.
EncodableValue printArguments(const ByteList& bytes, std::optional<std::string> printerName = std::nullopt)
{
    EncodableMap arguments{{EncodableValue("bytes"), EncodableValue(bytes)}};
    if (printerName)
        arguments.insert_or_assign(EncodableValue("printerName"), EncodableValue(*printerName));
    return EncodableValue(std::move(arguments));
}

// Comparing against a whole list makes an extra printer or another order fail too.
EncodableValue strings(std::initializer_list<const char*> texts)
{
    EncodableList list;
    for (const char* text : texts)
        list.emplace_back(text);
    return EncodableValue(std::move(list));
}

// The string carries its length, so zero bytes in a receipt take part in the comparison.
std::string portBytes()
{
    return fixtures::readFile(com3File);
}

void receiptGoesToTheThermalPrinterThroughItsPort()
{
    // Two of the three are software or file printers that the channel must leave out, so each list
    // below holds exactly one entry.
    const InstalledPrinter pdf(L"Microsoft Print to PDF", L"LPT1:");
    const InstalledPrinter copier(L"Office Copier", L"FILE:");
    const InstalledPrinter thermal(L"POS80 Receipt", L"COM3:");
    PrinterChannel channel;

    CHECK(channel.call("listPrinters").value == strings({"POS80 Receipt"}));
    CHECK(channel.call("listPrintersWithPorts").value == strings({"POS80 Receipt|COM3:"}));
    CHECK(channel.call("isAvailable").value == EncodableValue(true));

    // The zero bytes in the middle and at the end would expose code that treats the data as text,
    // and 0x0a would expose newline translation: all 14 bytes must arrive unchanged.
    const ByteList receipt{0x1b, 0x40, 'T', 'h', 'a', 'n', 'k', 's', 0x0a, 0x00, 0xff, 0x1d, 0x56, 0x00};
    // Emptied before each print, so the bytes read afterwards can only come from that print.
    fixtures::writeFile(com3File, "");
    const Reply printed = channel.call("printBytes", printArguments(receipt));
    CHECK_EQUAL(printed.kind, std::string("success"));
    CHECK_EQUAL(portBytes(), std::string(receipt.begin(), receipt.end()));

    fixtures::writeFile(com3File, "");
    // Printing nothing counts as success and leaves the port's file empty.
    CHECK_EQUAL(channel.call("printBytes", printArguments({}, "POS80 Receipt")).kind, std::string("success"));
    CHECK_EQUAL(portBytes(), std::string());

    const Reply refused = channel.call("printBytes", printArguments(receipt, "Microsoft Print to PDF"));
    CHECK_EQUAL(refused.code, std::string("PRINT_ERROR"));
    CHECK_EQUAL(refused.message, std::string("Selected printer 'Microsoft Print to PDF' is a virtual/software printer. "
                                             "Only physical hardware receipt printers are supported."));
}

// The message reports the direct write first and the spooler second. For an unknown printer there
// is no port to try, so it has the spooler part alone.
void failedPrintTellsWhatEachPathMet()
{
    // A printer whose port has no device, on a spooler that cannot hand the job on (Wine's).
    const InstalledPrinter unplugged(L"Kitchen Spare", L"COM4:");
    PrinterChannel channel;

    const Reply failed = channel.call("printBytes", printArguments({'x'}, "Kitchen Spare"));
    CHECK_EQUAL(failed.code, std::string("PRINT_ERROR"));
    // Ends just before the spooler's error number, which is left open; the check of the ending
    // picks up after it. If the message is shorter, substr gives all of it and the comparison
    // simply fails.
    const std::string direct = "[Printer: 'Kitchen Spare', Port: 'COM4:']\n"
                               "Direct port write failed: Cannot open port '\\\\.\\COM4' directly (error 2). "
                               "Port not found. Ensure the printer is connected.\n"
                               "Spooler (RAW) also failed: EndDocPrinter failed (error ";
    CHECK_EQUAL(failed.message.substr(0, direct.size()), direct);
    CHECK(failed.message.ends_with("\n\nTROUBLESHOOTING:\n"
                                   "1. Ensure the receipt printer is powered on and the USB cable is connected.\n"
                                   "2. Install the manufacturer's printer driver (or Generic/Text Only driver).\n"
                                   "3. The driver must support RAW/ESC-POS mode (not GDI/XPS).\n"
                                   "4. Configure the printer name in Control Panel -> Printer Settings."));

    const Reply unknown = channel.call("printBytes", printArguments({'x'}, "Nowhere"));
    CHECK_EQUAL(unknown.code, std::string("PRINT_ERROR"));
    CHECK_EQUAL(unknown.message, std::string("[Printer: 'Nowhere']\n"
                                             "Spooler print failed: OpenPrinter failed for 'Nowhere' (error 1801). "
                                             "Ensure the printer is installed and the name is correct.\n\n"
                                             "TROUBLESHOOTING:\n"
                                             "1. Ensure the printer is powered on and connected.\n"
                                             "2. The printer driver must support RAW/ESC-POS mode.\n"
                                             "3. Try installing the Generic/Text Only driver for this printer."));
}

// A printer behind a port that takes nothing (out of paper, off line): the print fails at the
// port's limit with what the port took, and the next print, on the printer that works, goes.
void printToAPortThatNeverDrainsFailsAndTheNextGoes()
{
    // Serves both as the pipe's path and as the printer's port name, so the direct write opens
    // this pipe.
    const wchar_t* port = L"\\\\.\\pipe\\kiosk-stuck-printer";
    // The printer's end of the port: connected, never read, with no room for a receipt.
    const HANDLE printerEnd = CreateNamedPipeW(port, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1, 0, nullptr);
    CHECK(printerEnd != INVALID_HANDLE_VALUE);
    // The overlapped connect returns at once, before there is a client. A blocking one would hold
    // this thread and the print that connects to the pipe would never start.
    OVERLAPPED connecting{};
    connecting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ConnectNamedPipe(printerEnd, &connecting);
    const InstalledPrinter stuck(L"Stuck Thermal", port);
    const InstalledPrinter thermal(L"POS80 Receipt", L"COM3:");
    // A short limit, so the case waits about 200 ms for the stuck write.
    PrinterChannel channel(std::chrono::milliseconds(200));

    // The pipe asks for a 1-byte input buffer and nobody reads it, so 4096 bytes cannot all go
    // through. How many were taken is left open: the checks cover only the text on either side of
    // that number.
    const Reply failed = channel.call("printBytes", printArguments(ByteList(4096, 'x'), "Stuck Thermal"));
    // Released before the checks, since a failed one throws past any later cleanup. The pending
    // connect is cancelled while its event and OVERLAPPED still exist.
    CancelIo(printerEnd);
    CloseHandle(printerEnd);
    CloseHandle(connecting.hEvent);
    CHECK_EQUAL(failed.code, std::string("PRINT_ERROR"));
    const std::string direct = "[Printer: 'Stuck Thermal', Port: '\\\\.\\pipe\\kiosk-stuck-printer']\n"
                               "Direct port write failed: Direct port write to '\\\\.\\pipe\\kiosk-stuck-printer' wrote ";
    CHECK_EQUAL(failed.message.substr(0, direct.size()), direct);
    CHECK(failed.message.find("/4096 bytes (timed out).") != std::string::npos);

    // Uses the same channel as the stuck print, to show that the timed-out job does not hold up
    // the one after it.
    const ByteList receipt{0x1b, 0x40, 'N', 'e', 'x', 't', 0x0a};
    fixtures::writeFile(com3File, "");
    CHECK_EQUAL(channel.call("printBytes", printArguments(receipt, "POS80 Receipt")).kind, std::string("success"));
    CHECK_EQUAL(portBytes(), std::string(receipt.begin(), receipt.end()));
}

// The fax sits on COM2:, so a serial port alone does not make a printer count as a receipt
// printer. With none left, the list is an empty list and not a null value.
void onlyVirtualPrintersMeanNoReceiptPrinter()
{
    const InstalledPrinter pdf(L"Microsoft Print to PDF", L"LPT1:");
    const InstalledPrinter fax(L"Fax", L"COM2:");
    PrinterChannel channel;
    CHECK(channel.call("isAvailable").value == EncodableValue(false));
    CHECK(channel.call("listPrinters").value == EncodableValue(EncodableList{}));
    const Reply refused = channel.call("printBytes", printArguments({'x'}));
    CHECK_EQUAL(refused.message, std::string("No physical receipt printers found on this system. Please connect a "
                                             "physical receipt printer (e.g. POS80)."));
}

// Child mode: writes the arguments after its own two, one a line.
int writeArguments(const fs::path& output)
{
    // CommandLineArgumentsUtf8 leaves out the program's name: item 0 is the flag, item 1 the
    // output path, and the tested arguments start at 2. With none, an empty file is written.
    std::string text;
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8();
    for (std::size_t i = 2; i < arguments.size(); ++i)
        text += arguments[i] + "\n";
    fixtures::writeFile(output, text);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before runCases, which would take the flag for a case name. The path is read from
    // the UTF-8 list, where index 1 is what argv has at 2, because argv may not hold every
    // character of it.
    if (argc >= 3 && std::string(argv[1]) == "--write-arguments")
        return writeArguments(fixtures::fromUtf8(CommandLineArgumentsUtf8().at(1)));
    return check::runCases({{"commandLineIsSplitAsTheShellDoes", commandLineIsSplitAsTheShellDoes},
                            {"utf16IsConvertedOrRefused", utf16IsConvertedOrRefused},
                            {"receiptGoesToTheThermalPrinterThroughItsPort", receiptGoesToTheThermalPrinterThroughItsPort},
                            {"failedPrintTellsWhatEachPathMet", failedPrintTellsWhatEachPathMet},
                            {"printToAPortThatNeverDrainsFailsAndTheNextGoes", printToAPortThatNeverDrainsFailsAndTheNextGoes},
                            {"onlyVirtualPrintersMeanNoReceiptPrinter", onlyVirtualPrintersMeanNoReceiptPrinter}},
                           argc, argv);
}
