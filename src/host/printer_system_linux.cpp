#include "printer_system.h"

namespace {

// Linux has no printer backend here yet: it lists no printers, so every print ends in the
// "no printers" failure rather than a silent success.
class NoPrinterSystem final : public PrinterSystem
{
public:
    PrinterEnumeration EnumeratePrinters() override { return {}; }
    PrinterInfo DescribePrinter(const std::string& name) override { return {name, {}, false}; }
    bool PrintRaw(const PrinterInfo&, const std::vector<uint8_t>&, std::string& message) override
    {
        message = "No printer backend on this system.";
        return false;
    }
};

}  // namespace

std::unique_ptr<PrinterSystem> CreateSystemPrinterSystem()
{
    return std::make_unique<NoPrinterSystem>();
}
