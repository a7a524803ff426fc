/*
 * Seals and opens byte strings with DPAPI. Both directions lend the input to one system call and
 * copy the result out of the system's buffer. A failed seal throws, while a failed open gives no
 * value.
 */
#include "platform/data_protection.h"

#include <windows.h>
#include <dpapi.h>

#include <stdexcept>

// DPAPI in the current user's scope: only this user on this machine can unprotect the bytes.
namespace {

DATA_BLOB blobOf(std::string_view bytes)
{
    DATA_BLOB blob;
    blob.cbData = DWORD(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

std::string takeBlob(DATA_BLOB& blob)
{
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    // The buffer may hold clear text, so it is wiped after the copy and before LocalFree gives it
    // back.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

}  // namespace

std::string DataProtection::protect(std::string_view clear)
{
    DATA_BLOB in = blobOf(clear);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"KioskSession", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw std::runtime_error("CryptProtectData failed with error " + std::to_string(GetLastError()));
    return takeBlob(out);
}

std::optional<std::string> DataProtection::unprotect(std::string_view sealed)
{
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    // Bytes that were altered or sealed for another user fail here, and a call that would need a
    // prompt fails instead of showing one.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}
