#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A printer as the system lists it; texts are UTF-8.
struct PrinterInfo {
    std::string name;
    std::string port;        // empty when the system does not say
    bool isVirtual = false;  // a software printer the system itself knows as one
};

// The system's printers in its own order, or why they could not be listed.
struct PrinterEnumeration {
    std::vector<PrinterInfo> printers;
    std::string error;  // set when the enumeration failed, e.g. "EnumPrinters error 5"
};

// The operating system's printing behind the printer channel. Prints and lists run on two workers
// of their own, never on the main thread, so implementations are safe to call from two threads at
// once.
class PrinterSystem
{
public:
    virtual ~PrinterSystem() = default;

    // Local and connected printers, enumerated afresh on every call.
    virtual PrinterEnumeration EnumeratePrinters() = 0;
    // One printer by name; a name the system does not know comes back with an empty port.
    virtual PrinterInfo DescribePrinter(const std::string& name) = 0;
    // Writes the bytes unchanged to the port opened as a device, giving up when the port does not
    // take them within the system's port write limit. On failure returns false with the text in
    // message; written tells how many bytes the port took before the failure.
    virtual bool WriteDirectToPort(const std::string& port, const std::vector<uint8_t>& bytes, size_t& written,
                                   std::string& message) = 0;
    // Sends the bytes unchanged as one RAW job named "Kiosk Receipt" through the spooler. On
    // failure returns false with the text in message.
    virtual bool PrintViaSpooler(const std::string& printerName, const std::vector<uint8_t>& bytes,
                                 std::string& message) = 0;
};

// The device a port is opened as for a direct write; empty when the port has none.
std::string PortDevicePath(const std::string& port);

// How long a direct write may wait for the port to take the receipt. Prints run one after another
// on one worker, so a port that never drains (a printer out of paper or off line behind a serial
// port) must not keep the write, and every print behind it, for good. Shorter than the print's own
// limit, so staff hear what the port did.
inline constexpr std::chrono::milliseconds portWriteTimeLimit{10000};

// The running system's printing.
std::unique_ptr<PrinterSystem> CreateSystemPrinterSystem(std::chrono::milliseconds portWriteLimit = portWriteTimeLimit);
