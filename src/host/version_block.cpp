/*
 * Exposes the program's version texts, taken from compile-time macros, under an unmangled C name.
 */
#include "version_block.h"

#include "kiosk_version.h"

extern "C" const KioskVersionBlock* kiosk_host_version_block(void)
{
    // Static, so the returned pointer stays valid after the call.
    static const KioskVersionBlock block{
        KIOSK_PRODUCT_VERSION, KIOSK_PRODUCT_VERSION, KIOSK_PRODUCT_NAME,
        KIOSK_PRODUCT_NAME,    KIOSK_PRODUCT_NAME,    KIOSK_HOST_FILE_NAME,
    };
    return &block;
}
