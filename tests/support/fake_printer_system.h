#pragma once

#include "printer_system.h"

#include <condition_variable>
#include <map>
#include <mutex>

// A machine's printers as the tests script them. Records what reached each printer, by which
// path, and can hold every print the way a printer that blocks the system call does, or every
// listing the way a hung spooler does. Calls come from the plug-in's worker threads, so everything
// it shares with the test goes through the mutex.
class FakePrinterSystem final : public PrinterSystem
{
public:
    struct Job {
        std::string path;    // "port" or "spooler"
        std::string target;  // the port or the printer name
        std::vector<uint8_t> bytes;
    };
    // A direct write that fails after the port took `written` bytes.
    struct PortFault {
        size_t written = 0;
        std::string message;
    };

    // Scripted before the calls.
    std::vector<PrinterInfo> printers;
    std::string enumerationError;                 // set: the enumeration fails with it
    std::map<std::string, PortFault> portFaults;  // by port
    std::string spoolerFailure;                   // set: every spooler job fails with it

    std::vector<Job> jobs() const
    {
        std::lock_guard lock(mutex);
        return recorded;
    }

    void holdPrints()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }

    void releasePrints()
    {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }

    void holdLists()
    {
        std::lock_guard lock(mutex);
        holdingLists = true;
    }

    void releaseLists()
    {
        {
            std::lock_guard lock(mutex);
            holdingLists = false;
        }
        released.notify_all();
    }

    PrinterEnumeration EnumeratePrinters() override
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return !holdingLists; });
        if (!enumerationError.empty())
            return {{}, enumerationError};
        return {printers, {}};
    }

    PrinterInfo DescribePrinter(const std::string& name) override
    {
        std::lock_guard lock(mutex);
        for (const PrinterInfo& printer : printers) {
            if (printer.name == name)
                return printer;
        }
        return {name, {}, false};
    }

    bool WriteDirectToPort(const std::string& port, const std::vector<uint8_t>& bytes, size_t& written,
                           std::string& message) override
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return !holding; });
        const auto fault = portFaults.find(port);
        if (fault == portFaults.end()) {
            written = bytes.size();
            recorded.push_back({"port", port, bytes});
            return true;
        }
        written = fault->second.written;
        if (written > 0)
            recorded.push_back({"port", port, {bytes.begin(), bytes.begin() + std::ptrdiff_t(written)}});
        message = fault->second.message;
        return false;
    }

    bool PrintViaSpooler(const std::string& printerName, const std::vector<uint8_t>& bytes,
                         std::string& message) override
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return !holding; });
        if (!spoolerFailure.empty()) {
            message = spoolerFailure;
            return false;
        }
        recorded.push_back({"spooler", printerName, bytes});
        return true;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    bool holdingLists = false;
    std::vector<Job> recorded;
};
