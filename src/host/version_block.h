#pragma once

// The host program's version block. The app reads it back at run time from the running program
// (dlsym(RTLD_DEFAULT, "kiosk_host_version_block")); every build carries its version here, not in
// the app library. "productVersion" split at its first "+" is the version and the build number.
#ifdef __cplusplus
extern "C" {
#endif

struct KioskVersionBlock {
    const char* productVersion;  // "1.2.0+2020"
    const char* fileVersion;
    const char* productName;
    const char* internalName;
    const char* fileDescription;
    const char* originalFilename;
};

const struct KioskVersionBlock* kiosk_host_version_block(void);

#ifdef __cplusplus
}
#endif
