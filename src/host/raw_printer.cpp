/*
 * Sends raw receipt bytes to a hardware printer through PrinterSystem, which does the enumerating,
 * the port writing and the spooling. A print first settles on one printer, by name or by taking
 * the first usable one. With a known port it tries that port and may then turn to the spooler;
 * without one, the spooler is the only route. The lists and the prints share one test for virtual
 * printers, so both follow the same rule. A failing step fills the caller's message and returns
 * false, while a successful print leaves the message untouched.
 */
#include "raw_printer.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace {

// Compared with the entire upper-cased port: "nul:" is virtual, but a longer port that merely
// contains "NUL:" is not caught by this list.
constexpr std::array wholePortMarkers{std::string_view("FILE:"), std::string_view("NUL:"),
                                      std::string_view("PORTPROMPT:")};
// Searched for anywhere in the upper-cased port, so "XPSPort:" matches "XPS". A new marker must be
// in upper case or it can never match.
constexpr std::array portMarkers{std::string_view("XPS"), std::string_view("FAX"), std::string_view("PDF"),
                                 std::string_view("SEND"), std::string_view("ONENOTE")};
// Searched for anywhere in the upper-cased name, so "Office Fax 2" matches "FAX".
constexpr std::array nameMarkers{std::string_view("ONENOTE"), std::string_view("MICROSOFT PRINT TO PDF"),
                                 std::string_view("XPS DOCUMENT WRITER"), std::string_view("FAX"),
                                 std::string_view("PDF")};

// The markers are ASCII; bytes of other characters stay as they are and never match one.
std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        // Plain arithmetic instead of toupper keeps the result independent of the locale.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

template <typename Markers>
bool ContainsAny(const std::string& text, const Markers& markers)
{
    // An empty text matches nothing, because none of the markers is empty.
    return std::any_of(markers.begin(), markers.end(),
                       [&text](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

bool IsVirtual(const PrinterInfo& printer)
{
    // The flag from the printer system is enough by itself; the markers catch printers it did not
    // flag.
    return printer.isVirtual || RawPrinter::IsVirtualPrinter(printer.name, printer.port);
}

std::string PrinterLine(const PrinterInfo& printer)
{
    // Gives "[Printer: 'POS80', Port: 'USB001']", or "[Printer: 'POS80']" when no port is known.
    std::string line = "[Printer: '" + printer.name + "'";
    if (!printer.port.empty())
        line += ", Port: '" + printer.port + "'";
    return line + "]";
}

std::string JoinLines(std::initializer_list<std::string> lines)
{
    std::string text;
    bool first = true;
    for (const std::string& line : lines) {
        // The break goes between lines only, so the text has no trailing one. An empty string
        // among the lines becomes a blank line: "a", "", "b" gives "a", an empty line and "b".
        if (!first)
            text += '\n';
        text += line;
        first = false;
    }
    return text;
}

// Built during static initialisation, so a print started from another file's static initialiser
// could find this text still empty.
const std::string portTroubleshooting = JoinLines({
    "TROUBLESHOOTING:",
    "1. Ensure the receipt printer is powered on and the USB cable is connected.",
    "2. Install the manufacturer's printer driver (or Generic/Text Only driver).",
    "3. The driver must support RAW/ESC-POS mode (not GDI/XPS).",
    "4. Configure the printer name in Control Panel -> Printer Settings.",
});

const std::string spoolerTroubleshooting = JoinLines({
    "TROUBLESHOOTING:",
    "1. Ensure the printer is powered on and connected.",
    "2. The printer driver must support RAW/ESC-POS mode.",
    "3. Try installing the Generic/Text Only driver for this printer.",
});

}  // namespace

RawPrinter::RawPrinter(std::shared_ptr<PrinterSystem> printerSystem) : printerSystem(std::move(printerSystem))
{
}

std::vector<PrinterInfo> RawPrinter::PhysicalPrinters()
{
    std::vector<PrinterInfo> physical;
    // Only the printers are taken from the enumeration, not its error text: a failed one that
    // brings no printers looks here like a system without any. ChoosePrinter does tell the two
    // apart.
    for (PrinterInfo& printer : printerSystem->EnumeratePrinters().printers) {
        if (!printer.name.empty() && !IsVirtual(printer))
            physical.push_back(std::move(printer));
    }
    return physical;
}

std::vector<std::string> RawPrinter::ListPhysicalPrinters()
{
    std::vector<std::string> names;
    for (const PrinterInfo& printer : PhysicalPrinters())
        names.push_back(printer.name);
    return names;
}

std::vector<std::string> RawPrinter::ListPhysicalPrintersWithPorts()
{
    std::vector<std::string> entries;
    for (const PrinterInfo& printer : PhysicalPrinters())
        entries.push_back(printer.name + "|" + printer.port);
    return entries;
}

bool RawPrinter::HasPhysicalPrinter()
{
    // Enumerates the printers afresh on each call, as the lists do; nothing is cached.
    return !ListPhysicalPrinters().empty();
}

bool RawPrinter::PrintRawBytes(const std::vector<uint8_t>& bytes, const std::string& printerName,
                               std::string& message)
{
    PrinterInfo printer;
    // ChoosePrinter has already set the message when it refuses.
    if (!ChoosePrinter(printerName, printer, message))
        return false;
    return printer.port.empty() ? PrintWithoutPort(printer, bytes, message) : PrintOnPort(printer, bytes, message);
}

bool RawPrinter::ChoosePrinter(const std::string& printerName, PrinterInfo& printer, std::string& message)
{
    // A given name is never swapped for another printer: it is accepted or refused as it stands,
    // without enumerating.
    if (!printerName.empty()) {
        // A name the system does not know is not refused here; the spooler reports it.
        printer = printerSystem->DescribePrinter(printerName);
        // The requested name overrides the one in the description, so the virtual check, the
        // spooler job and the message all use the caller's spelling.
        printer.name = printerName;
        if (IsVirtual(printer)) {
            message = "Selected printer '" + printerName +
                      "' is a virtual/software printer. Only physical hardware receipt printers are supported.";
            return false;
        }
        return true;
    }

    const PrinterEnumeration all = printerSystem->EnumeratePrinters();
    // Tested before the empty list; otherwise a failed enumeration would be reported to staff as a
    // system with no printers installed.
    if (!all.error.empty()) {
        message = "Failed to enumerate printers (" + all.error + ").";
        return false;
    }
    if (all.printers.empty()) {
        message = "No printers found on this system. Install a receipt printer driver in Windows Settings > "
                  "Printers & Scanners.";
        return false;
    }
    // The same test as in PhysicalPrinters, so the default is the first printer that the lists
    // would show.
    const auto first = std::find_if(all.printers.begin(), all.printers.end(), [](const PrinterInfo& candidate) {
        return !candidate.name.empty() && !IsVirtual(candidate);
    });
    if (first == all.printers.end()) {
        message = "No physical receipt printers found on this system. Please connect a physical receipt printer "
                  "(e.g. POS80).";
        return false;
    }
    printer = *first;
    return true;
}

bool RawPrinter::PrintOnPort(const PrinterInfo& printer, const std::vector<uint8_t>& bytes, std::string& message)
{
    // Set by the port write even when it fails: the count decides below whether a second attempt
    // is allowed.
    size_t written = 0;
    std::string direct;
    if (printerSystem->WriteDirectToPort(printer.port, bytes, written, direct))
        return true;
    // Part of the receipt is on the paper already: a spooler job would print it a second time.
    if (written > 0) {
        message = JoinLines({PrinterLine(printer), "Direct port write failed: " + direct,
                             "Spooler (RAW) not tried: part of the receipt already reached the printer.", "",
                             portTroubleshooting});
        return false;
    }
    std::string spooler;
    if (printerSystem->PrintViaSpooler(printer.name, bytes, spooler))
        return true;
    // Both reasons are kept, in the order of the attempts; the empty string sets the advice apart
    // with a blank line.
    message = JoinLines({PrinterLine(printer), "Direct port write failed: " + direct,
                         "Spooler (RAW) also failed: " + spooler, "", portTroubleshooting});
    return false;
}

bool RawPrinter::PrintWithoutPort(const PrinterInfo& printer, const std::vector<uint8_t>& bytes,
                                  std::string& message)
{
    std::string spooler;
    if (printerSystem->PrintViaSpooler(printer.name, bytes, spooler))
        return true;
    message = JoinLines({PrinterLine(printer), "Spooler print failed: " + spooler, "", spoolerTroubleshooting});
    return false;
}

bool RawPrinter::IsVirtualPrinter(const std::string& name, const std::string& port)
{
    // Either the port or the name is enough to make a printer virtual. An unknown port proves
    // nothing, so the name then decides alone.
    if (!port.empty()) {
        const std::string upperPort = UpperAscii(port);
        const bool wholePortMarker = std::find(wholePortMarkers.begin(), wholePortMarkers.end(), upperPort) !=
                                     wholePortMarkers.end();
        if (wholePortMarker || ContainsAny(upperPort, portMarkers))
            return true;
    }
    // With no name and no telling port the answer is "not virtual"; callers that need a usable
    // printer filter out empty names themselves.
    if (name.empty())
        return false;
    return ContainsAny(UpperAscii(name), nameMarkers);
}
