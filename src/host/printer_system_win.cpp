/*
 * Reaches printers on Windows in two ways: through the spooler, and by opening a printer's port as
 * a device. Listing takes the names from the spooler and then opens each printer to read its port;
 * that port text is what PortDevicePath turns into a device path for a direct write. Text is UTF-8
 * at the interface and UTF-16 towards Windows, converted at each crossing. Apart from the fixed
 * write limit the object keeps no state, and each call opens and closes its own handles.
 */
#include "printer_system.h"

#include <windows.h>
#include <winspool.h>

#include <string_view>
#include <vector>

namespace {

constexpr DWORD enumerationFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
constexpr std::string_view devicePrefix = "\\\\.\\";

// The first call only measures and the second converts. The length is passed explicitly, so no
// terminator is counted: a single "é" measures 2 and gives a 2-byte string. Text that cannot be
// converted comes back empty, just like empty text.
std::string WideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string Number(unsigned long value)
{
    return std::to_string(value);
}

// The port field of the printer's level-2 information; empty when it cannot be read.
std::wstring PortNameOf(const std::wstring& name)
{
    HANDLE printer = nullptr;
    // Use access is enough to read the port and to print, so no administrator rights on the
    // printer are asked for.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &defaults))
        return {};
    std::wstring port;
    DWORD needed = 0;
    // Expected to fail: without a buffer it only reports the size needed, which stays 0 when the
    // printer cannot be queried.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed != 0) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
            // The port name points into the buffer, so it has to be copied into the string before
            // the buffer goes.
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            if (info->pPortName)
                port = info->pPortName;
        }
    }
    ClosePrinter(printer);
    return port;
}

std::string OpenHint(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "Access denied — run as administrator or check port permissions.";
    case ERROR_FILE_NOT_FOUND:
        return "Port not found. Ensure the printer is connected.";
    default:
        return "Ensure the printer is powered on and the USB cable is connected.";
    }
}

// Windows printing: the spooler's printer list and RAW jobs, and direct writes to a printer's
// port opened as a device.
class WinPrinterSystem final : public PrinterSystem
{
public:
    explicit WinPrinterSystem(std::chrono::milliseconds portWriteLimit) : portWriteLimit(portWriteLimit) {}

    PrinterEnumeration EnumeratePrinters() override
    {
        PrinterEnumeration enumeration;
        DWORD needed = 0;
        DWORD count = 0;
        // Level 4 gives little more than the names, which is why the port is looked up for each
        // printer. This first call only asks for the buffer size.
        EnumPrintersW(enumerationFlags, nullptr, 4, nullptr, 0, &needed, &count);
        if (needed == 0)
            return enumeration;
        std::vector<BYTE> buffer(needed, 0);
        // If the list has outgrown the buffer since it was measured, this call fails and the
        // caller gets an error instead of a shortened list.
        if (!EnumPrintersW(enumerationFlags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
            enumeration.error = "EnumPrinters error " + Number(GetLastError());
            return enumeration;
        }
        const auto* records = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (!records[i].pPrinterName)
                continue;
            const std::wstring name = records[i].pPrinterName;
            enumeration.printers.push_back({WideToUtf8(name), WideToUtf8(PortNameOf(name)), false});
        }
        return enumeration;
    }

    // A name that cannot be opened is no error here: PortNameOf gives an empty port and the name
    // is returned as it came.
    PrinterInfo DescribePrinter(const std::string& name) override
    {
        return {name, WideToUtf8(PortNameOf(Utf8ToWide(name))), false};
    }

    bool WriteDirectToPort(const std::string& port, const std::vector<uint8_t>& bytes, size_t& written,
                           std::string& message) override
    {
        written = 0;
        const std::string path = PortDevicePath(port);
        // Overlapped, so a write the port does not take can be given up at the limit.
        const HANDLE device = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            // Read before the message is built, as further system calls could replace the thread's
            // last error.
            const DWORD error = GetLastError();
            message = "Cannot open port '" + path + "' directly (error " + Number(error) + "). " + OpenHint(error);
            return false;
        }
        OVERLAPPED write{};
        // A manual-reset event stays signalled after the wait, so GetOverlappedResult can still
        // wait on it. If no event could be made, the write is skipped and the failure is reported
        // with that error.
        write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD count = 0;
        BOOL wrote = write.hEvent && WriteFile(device, bytes.data(), DWORD(bytes.size()), nullptr, &write);
        DWORD error = wrote ? ERROR_SUCCESS : GetLastError();
        bool timedOut = false;
        // A pending write is the normal case for a slow port, not a failure. The OVERLAPPED and
        // the bytes must stay alive until the write has ended, so both paths out of here collect
        // its result before the handles are closed.
        if (error == ERROR_IO_PENDING) {
            timedOut = WaitForSingleObject(write.hEvent, DWORD(portWriteLimit.count())) == WAIT_TIMEOUT;
            if (timedOut)
                CancelIoEx(device, &write);
            // Waits for the cancel to land; what the port took before it is counted.
            wrote = GetOverlappedResult(device, &write, &count, TRUE);
            error = wrote ? ERROR_SUCCESS : GetLastError();
        } else if (wrote) {
            // The write finished at once, but WriteFile was given no counter, so the count has to
            // be fetched here.
            GetOverlappedResult(device, &write, &count, TRUE);
        }
        if (write.hEvent)
            CloseHandle(write.hEvent);
        CloseHandle(device);
        written = count;
        // Decided by the result, not by the timeout: a write that completed just before the cancel
        // counts as a success. A write of 2048 bytes cancelled after 512 ends as "wrote 512/2048
        // bytes (timed out)", and written tells the caller the 512.
        if (wrote && written == bytes.size())
            return true;
        message = "Direct port write to '" + path + "' wrote " + Number(count) + "/" + Number(DWORD(bytes.size())) +
                  " bytes";
        // The timeout comes first because a cancelled write also leaves an error number, which
        // would only hide the real reason.
        if (timedOut)
            message += " (timed out)";
        else if (!wrote)
            message += " (error " + Number(error) + ")";
        message += ".";
        return false;
    }

    // The spooler calls are nested as printer, document, page, and each failure closes what was
    // opened before it in reverse order. Success needs all the bytes taken and the document ended.
    bool PrintViaSpooler(const std::string& printerName, const std::vector<uint8_t>& bytes,
                         std::string& message) override
    {
        std::wstring name = Utf8ToWide(printerName);
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!OpenPrinterW(name.data(), &printer, &defaults)) {
            message = "OpenPrinter failed for '" + printerName + "' (error " + Number(GetLastError()) +
                      "). Ensure the printer is installed and the name is correct.";
            return false;
        }
        // Writable arrays, because DOC_INFO_1W takes non-const pointers. The RAW type has the
        // spooler pass the bytes on without rendering them.
        wchar_t documentName[] = L"Kiosk Receipt";
        wchar_t dataType[] = L"RAW";
        DOC_INFO_1W document{documentName, nullptr, dataType};
        if (StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&document)) == 0) {
            // Saved before ClosePrinter, which may overwrite it; the datatype check below depends
            // on the right value.
            const DWORD error = GetLastError();
            ClosePrinter(printer);
            message = "StartDocPrinter failed (error " + Number(error) + "). ";
            if (error == ERROR_INVALID_DATATYPE)
                message += "Printer driver does not support RAW data type. Install the Generic/Text Only driver for "
                           "this printer.";
            return false;
        }
        if (!StartPagePrinter(printer)) {
            const DWORD error = GetLastError();
            EndDocPrinter(printer);
            ClosePrinter(printer);
            message = "StartPagePrinter failed (error " + Number(error) + ").";
            return false;
        }
        DWORD count = 0;
        const BOOL wrote = WritePrinter(printer, const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size()), &count);
        EndPagePrinter(printer);
        // Only the ended document is handed to the port: a job the spooler could not schedule
        // never prints, however many bytes it took.
        const BOOL ended = EndDocPrinter(printer);
        // Only meaningful when ended is false, and kept now because ClosePrinter may change it.
        const DWORD endError = GetLastError();
        ClosePrinter(printer);
        if (wrote && count == bytes.size()) {
            if (ended)
                return true;
            message = "EndDocPrinter failed (error " + Number(endError) + ").";
            return false;
        }
        message = "WritePrinter wrote " + Number(count) + "/" + Number(DWORD(bytes.size())) + " bytes (error " +
                  Number(GetLastError()) + ").";
        return false;
    }

private:
    const std::chrono::milliseconds portWriteLimit;
};

}  // namespace

// "LPT1:" loses its colon and becomes "\\.\LPT1", while "\\.\COM3" is returned unchanged. The
// device prefix is also what lets ports above COM9 be opened. The result is only a spelling:
// whether such a device exists shows when it is opened.
std::string PortDevicePath(const std::string& port)
{
    if (port.empty())
        return {};
    if (port.rfind(devicePrefix, 0) == 0)
        return port;
    std::string device = port;
    if (device.back() == ':')
        device.pop_back();
    return std::string(devicePrefix) + device;
}

std::unique_ptr<PrinterSystem> CreateSystemPrinterSystem(std::chrono::milliseconds portWriteLimit)
{
    return std::make_unique<WinPrinterSystem>(portWriteLimit);
}
