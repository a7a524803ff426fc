#pragma once

#include "printer_system.h"

// A machine's printers as the tests script them; records every job it accepts.
class FakePrinterSystem final : public PrinterSystem
{
public:
    struct Job {
        std::string printer;
        std::string port;
        std::vector<uint8_t> bytes;
    };

    std::vector<PrinterInfo> printers;
    std::string enumerationError;  // set: the enumeration fails with it
    std::string printFailure;      // set: every print fails with it
    std::vector<Job> jobs;

    PrinterEnumeration EnumeratePrinters() override
    {
        if (!enumerationError.empty())
            return {{}, enumerationError};
        return {printers, {}};
    }

    PrinterInfo DescribePrinter(const std::string& name) override
    {
        for (const PrinterInfo& printer : printers) {
            if (printer.name == name)
                return printer;
        }
        return {name, {}, false};
    }

    bool PrintRaw(const PrinterInfo& printer, const std::vector<uint8_t>& bytes, std::string& message) override
    {
        if (!printFailure.empty()) {
            message = printFailure;
            return false;
        }
        jobs.push_back({printer.name, printer.port, bytes});
        return true;
    }
};
