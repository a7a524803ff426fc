#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A signed update package: one file made of a first line naming the format, a line with the
// version it installs, a 64-byte Ed25519 signature, and the payload (the program folder as an
// archive, see package_archive.h). The signature (Ed25519ph, so a large package streams through)
// covers both lines and the payload, so neither the files nor the version can be changed.
namespace update_package {

inline constexpr std::string_view kFormatLine = "TAVRELLO-UPDATE 1\n";
inline constexpr std::size_t kMaxVersionLength = 64;

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 64>;

// A package that is not one, or whose signature does not verify; the text says why.
class PackageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The key packages are verified with: the build setting KIOSK_UPDATE_PUBLIC_KEY.
PublicKey trustedKey();
// A key from its 64 hex digits; none when it is not one.
std::optional<PublicKey> publicKeyFromHex(std::string_view hex);
// The key pair of a 32-byte seed given in hex; none when it is not one.
std::optional<SecretKey> secretKeyFromSeedHex(std::string_view hex);

// Reads the whole package and checks its signature; gives the signed version and leaves the stream
// at the start of the payload. Throws PackageError.
std::string verify(std::istream& package, const PublicKey& key);

// Writes a package of the payload for the version. Throws PackageError for a version that is not
// one (empty, too long, or with a character outside letters, digits, ".", "-", "+" and "_").
void sign(std::istream& payload, const std::string& version, const SecretKey& key, std::ostream& package);

}  // namespace update_package
