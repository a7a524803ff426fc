/*
 * Signs and verifies update packages with libsodium's multi-part calls, so the payload passes
 * through in pieces and is not held in memory whole. sign() and verify() must feed the state the
 * same bytes in the same order: format line, version with its newline, payload. Both return to the
 * payload's start after hashing it, so their input must be seekable: sign() then copies it out,
 * verify() leaves it for the caller to unpack.
 */
#include "update_package.h"

#include <sodium.h>

#include <algorithm>
#include <istream>
#include <ostream>
#include <vector>

namespace update_package {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

void ensureSodium()
{
    // sodium_init() gives 1 when the library is already running, so repeated calls are fine; only
    // a negative result is a failure.
    if (sodium_init() < 0)
        throw PackageError("the crypto library could not start");
}

bool validVersion(const std::string& version)
{
    // Line breaks and blanks are ruled out below: the first would end the package's version line
    // early, the second would cut the version short when update_log::lastEnding() reads it.
    if (version.empty() || version.size() > kMaxVersionLength)
        return false;
    return std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-'
               || c == '+' || c == '_';
    });
}

void update(crypto_sign_state& state, std::string_view bytes)
{
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Feeds the rest of the stream into the state, copying it to out when given.
void streamInto(crypto_sign_state& state, std::istream& in, std::ostream* out)
{
    std::vector<char> buffer(kChunk);
    while (in) {
        // The last read usually comes up short and sets the fail state, yet its bytes count:
        // 100,000 bytes arrive as 65,536 and then 34,464.
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        update(state, {buffer.data(), std::size_t(got)});
        if (out && !out->write(buffer.data(), got))
            throw PackageError("the package could not be written");
    }
    // End of file and a short read are the normal way out; only the bad state means the reading
    // itself failed.
    if (in.bad())
        throw PackageError("the package could not be read");
}

}  // namespace

PublicKey trustedKey()
{
    const std::optional<PublicKey> key = publicKeyFromHex(KIOSK_UPDATE_PUBLIC_KEY);
    if (!key)
        throw PackageError("the build's update key is not a key");
    return *key;
}

std::optional<PublicKey> publicKeyFromHex(std::string_view hex)
{
    ensureSodium();
    PublicKey key{};
    std::size_t length = 0;
    // Two digits for each byte, so 64 for this key. No characters to ignore are passed, so a blank
    // or colon among the digits makes the result none.
    if (hex.size() != 2 * key.size()
        || sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0
        || length != key.size())
        return std::nullopt;
    return key;
}

std::optional<SecretKey> secretKeyFromSeedHex(std::string_view hex)
{
    ensureSodium();
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    std::size_t length = 0;
    if (hex.size() != 2 * seed.size()
        || sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0
        || length != seed.size())
        return std::nullopt;
    PublicKey publicKey{};
    SecretKey secretKey{};
    // The public half can be dropped, because libsodium's Ed25519 secret key holds it in its last
    // 32 bytes.
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
    // Unlike a plain memset(), this wipe is not optimised away.
    sodium_memzero(seed.data(), seed.size());
    return secretKey;
}

std::string verify(std::istream& package, const PublicKey& key)
{
    ensureSodium();
    std::string formatLine(kFormatLine.size(), '\0');
    if (!package.read(formatLine.data(), std::streamsize(formatLine.size())) || formatLine != kFormatLine)
        throw PackageError("the file is not an update package");
    std::string version;
    bool lineEnded = false;
    // The bound stops a file without a line break from being read to its end as a version. A
    // 64-character version still gets its newline read; a 65th character ends the loop with
    // lineEnded false.
    for (char c; version.size() <= kMaxVersionLength && package.get(c);) {
        if (c == '\n') {
            lineEnded = true;
            break;
        }
        version.push_back(c);
    }
    if (!lineEnded || !validVersion(version))
        throw PackageError("the package names no valid version");
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!package.read(reinterpret_cast<char*>(signature.data()), std::streamsize(signature.size())))
        throw PackageError("the package is cut short");
    // Noted before hashing, which runs the stream to its end.
    const std::streampos payloadStart = package.tellg();

    crypto_sign_state state;
    crypto_sign_init(&state);
    update(state, kFormatLine);
    // The loop above dropped the newline, but the signature covers it.
    update(state, version + '\n');
    streamInto(state, package, nullptr);
    if (crypto_sign_final_verify(&state, signature.data(), key.data()) != 0)
        throw PackageError("the package's signature does not verify");
    package.clear();
    package.seekg(payloadStart);
    // Hashing left the end and fail states set, and a seek does nothing while fail is set, hence
    // the clear before it. A stream that cannot go back is refused here.
    if (!package)
        throw PackageError("the package could not be read");
    return version;
}

void sign(std::istream& payload, const std::string& version, const SecretKey& key, std::ostream& package)
{
    ensureSodium();
    if (!validVersion(version))
        throw PackageError("the version is not a valid version");
    // The payload may begin anywhere in its stream; the copy below returns to this position, not
    // to zero.
    const std::streampos payloadStart = payload.tellg();
    crypto_sign_state state;
    crypto_sign_init(&state);
    update(state, kFormatLine);
    update(state, version + '\n');
    streamInto(state, payload, nullptr);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // The signature stands before the payload in the package but depends on all of it, so the
    // payload is read once for hashing before anything is written.
    crypto_sign_final_create(&state, signature.data(), nullptr, key.data());

    package << kFormatLine << version << '\n';
    package.write(reinterpret_cast<const char*>(signature.data()), std::streamsize(signature.size()));
    payload.clear();
    payload.seekg(payloadStart);
    std::vector<char> buffer(kChunk);
    // gcount() keeps the loop going for the short last piece; the next read gets nothing and ends
    // it.
    while (payload.read(buffer.data(), std::streamsize(buffer.size())) || payload.gcount() > 0)
        package.write(buffer.data(), payload.gcount());
    // The payload's fail state is expected after the loop, so only bad counts there, while any
    // failure of the output throws. What was already written stays in the output.
    if (payload.bad() || !package)
        throw PackageError("the package could not be written");
}

}  // namespace update_package
