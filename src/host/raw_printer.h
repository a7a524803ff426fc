#pragma once

#include "printer_system.h"

#include <memory>
#include <string>
#include <vector>

// Raw printing on the system's physical printers: keeps virtual and software printers out of
// every list and every print, chooses the printer, writes straight to its port and falls back to
// a spooler job, and composes the one message staff see when nothing worked.
class RawPrinter
{
public:
    explicit RawPrinter(std::shared_ptr<PrinterSystem> printerSystem);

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
    bool ChoosePrinter(const std::string& printerName, PrinterInfo& printer, std::string& message);
    bool PrintOnPort(const PrinterInfo& printer, const std::vector<uint8_t>& bytes, std::string& message);
    bool PrintWithoutPort(const PrinterInfo& printer, const std::vector<uint8_t>& bytes, std::string& message);

    std::shared_ptr<PrinterSystem> printerSystem;
};
