#include "platform/host_version.h"

#include "host/version_block.h"

#include <dlfcn.h>

// The host program exports its block; a program without it (a test runner) has none.
std::optional<std::string> HostVersion::productVersion()
{
    using BlockFn = const KioskVersionBlock* (*)();
    const auto blockOf = reinterpret_cast<BlockFn>(dlsym(RTLD_DEFAULT, "kiosk_host_version_block"));
    const KioskVersionBlock* block = blockOf ? blockOf() : nullptr;
    if (!block || !block->productVersion)
        return std::nullopt;
    return std::string(block->productVersion);
}
