#include "printer_system.h"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char* jobName = "Kiosk Receipt";

bool Succeeded(ipp_status_t status)
{
    return status < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

std::string LastCupsError()
{
    return cupsLastErrorString() ? cupsLastErrorString() : ippErrorString(cupsLastError());
}

// The queue's device URI stands for the port: a device file for parallel, serial and file
// queues, a network or USB address for the others.
PrinterInfo InfoOf(const cups_dest_t& dest)
{
    PrinterInfo info;
    info.name = dest.name;
    const char* deviceUri = cupsGetOption("device-uri", dest.num_options, dest.options);
    info.port = deviceUri ? deviceUri : "";
    const char* type = cupsGetOption("printer-type", dest.num_options, dest.options);
    info.isVirtual = type && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_FAX) != 0;
    return info;
}

std::string OpenHint(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "Access denied — check the port's permissions (the lp group).";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "Port not found. Ensure the printer is connected.";
    default:
        return "Ensure the printer is powered on and the USB cable is connected.";
    }
}

// Linux printing: the printer list and RAW jobs through the CUPS scheduler, direct writes to the
// device file behind a queue.
class CupsPrinterSystem final : public PrinterSystem
{
public:
    explicit CupsPrinterSystem(std::chrono::milliseconds portWriteLimit) : portWriteLimit(portWriteLimit) {}

    PrinterEnumeration EnumeratePrinters() override
    {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        PrinterEnumeration enumeration;
        if (count == 0 && !Succeeded(cupsLastError()))
            enumeration.error = std::string("cupsGetDests error ") + ippErrorString(cupsLastError());
        for (int i = 0; i < count; ++i) {
            // Instances are the same queue with other default options.
            if (!dests[i].instance)
                enumeration.printers.push_back(InfoOf(dests[i]));
        }
        cupsFreeDests(count, dests);
        return enumeration;
    }

    PrinterInfo DescribePrinter(const std::string& name) override
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
        if (!dest)
            return {name, {}, false};
        PrinterInfo info = InfoOf(*dest);
        cupsFreeDests(1, dest);
        return info;
    }

    bool WriteDirectToPort(const std::string& port, const std::vector<uint8_t>& bytes, size_t& written,
                           std::string& message) override
    {
        written = 0;
        const std::string path = PortDevicePath(port);
        if (path.empty()) {
            message = "Port '" + port + "' is not a device file.";
            return false;
        }
        // Non-blocking, so neither the open (a serial line waiting for its carrier) nor a write the
        // port does not take can wait past the limit.
        const int device = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (device < 0) {
            const int error = errno;
            message = "Cannot open port '" + path + "' directly (error " + std::to_string(error) + "). " +
                      OpenHint(error);
            return false;
        }
        // A file queue's file holds one job, as the scheduler writes it: a shorter print must not
        // leave the end of the one before behind it. A device node is written as it is.
        struct stat status {};
        if (::fstat(device, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(device, 0) != 0) {
            const int error = errno;
            ::close(device);
            message = "Cannot empty file '" + path + "' (error " + std::to_string(error) + ").";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + portWriteLimit;
        int error = 0;
        bool timedOut = false;
        while (written < bytes.size()) {
            const ssize_t count = ::write(device, bytes.data() + written, bytes.size() - written);
            if (count > 0) {
                written += size_t(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0 || errno != EAGAIN) {
                error = count < 0 ? errno : 0;
                break;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{device, POLLOUT, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) == 0) {
                timedOut = true;
                break;
            }
        }
        // What the port still holds would otherwise keep the close waiting for it to drain.
        if (timedOut && ::isatty(device))
            ::tcflush(device, TCOFLUSH);
        ::close(device);
        if (written == bytes.size())
            return true;
        message = "Direct port write to '" + path + "' wrote " + std::to_string(written) + "/" +
                  std::to_string(bytes.size()) + " bytes";
        if (timedOut)
            message += " (timed out)";
        else if (error != 0)
            message += " (error " + std::to_string(error) + ")";
        message += ".";
        return false;
    }

    bool PrintViaSpooler(const std::string& printerName, const std::vector<uint8_t>& bytes,
                         std::string& message) override
    {
        const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printerName.c_str(), jobName, 0, nullptr);
        if (job == 0) {
            message = "cupsCreateJob failed for '" + printerName + "' (" + LastCupsError() +
                      "). Ensure the printer is installed and the name is correct.";
            return false;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, printerName.c_str(), job, jobName, CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            message = "cupsStartDocument failed (" + LastCupsError() + ").";
            cupsCancelJob2(CUPS_HTTP_DEFAULT, printerName.c_str(), job, 0);
            return false;
        }
        const bool sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                                               bytes.size()) == HTTP_STATUS_CONTINUE;
        const std::string writeError = sent ? std::string() : LastCupsError();
        // The document is always finished, so the scheduler never keeps a half-open job.
        const bool finished = Succeeded(cupsFinishDocument(CUPS_HTTP_DEFAULT, printerName.c_str()));
        if (sent && finished)
            return true;
        message = sent ? "cupsFinishDocument failed (" + LastCupsError() + ")."
                       : "cupsWriteRequestData failed (" + writeError + ").";
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printerName.c_str(), job, 0);
        return false;
    }

private:
    const std::chrono::milliseconds portWriteLimit;
};

std::string WithoutOptions(const std::string& path)
{
    return path.substr(0, path.find('?'));
}

}  // namespace

std::string PortDevicePath(const std::string& port)
{
    if (port.rfind('/', 0) == 0)
        return WithoutOptions(port);
    for (const std::string scheme : {"file:", "parallel:", "serial:"}) {
        if (port.rfind(scheme, 0) != 0)
            continue;
        std::string path = port.substr(scheme.size());
        // "file:///dev/usb/lp0" has an empty authority before the path.
        if (path.rfind("//", 0) == 0)
            path.erase(0, 2);
        return path.rfind('/', 0) == 0 ? WithoutOptions(path) : std::string();
    }
    return {};
}

std::unique_ptr<PrinterSystem> CreateSystemPrinterSystem(std::chrono::milliseconds portWriteLimit)
{
    return std::make_unique<CupsPrinterSystem>(portWriteLimit);
}
