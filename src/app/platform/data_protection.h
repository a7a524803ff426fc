#pragma once

#include <optional>
#include <string>
#include <string_view>

// Per-user data protection: bytes sealed here can be read back only by the same user on the same
// machine (DPAPI on Windows; on Linux a secret box whose key lives in an owner-only file).
class DataProtection
{
public:
    // The sealed form of the bytes; throws std::runtime_error when they cannot be sealed.
    static std::string protect(std::string_view clear);
    // The clear bytes, or none when the bytes are not data sealed for this user.
    static std::optional<std::string> unprotect(std::string_view sealed);
};
