/*
 * Seals bytes with a secret box under a key kept in a file, and opens them again. protect creates
 * the key file when it cannot read one; unprotect only reads it, since a new key could not open
 * anything sealed earlier. A sealed value is the magic, the nonce, then the authentication tag and
 * the ciphertext. Both methods hold keyMutex while they touch the key file and wipe their copy of
 * the key after the box call.
 */
#include "platform/data_protection.h"

#include "platform/well_known_folders.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

// The Linux stand-in for DPAPI: a libsodium secret box under a random key that only the owner may
// read. The key sits beside the kiosk's session folders, so every install of one user shares it.
namespace {

constexpr std::string_view kMagic = "KDP1";
constexpr size_t kHeaderSize = kMagic.size() + crypto_secretbox_NONCEBYTES;

std::string keyPath()
{
    return (std::filesystem::path(WellKnownFolders::publicFolder()) / "KioskApp" / "data_protection.key").string();
}

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool readKey(const std::string& path, unsigned char* key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char extra;
    // The second read must find the end of the file: a key file that is one byte short or one byte
    // too long is refused.
    const bool ok = ::read(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES)
                    && ::read(fd, &extra, 1) == 0;
    ::close(fd);
    return ok;
}

// A fresh key is written to a private temporary file and linked into place, so that a crash or a
// second process never leaves a half-written key behind.
void createKey(const std::string& path, unsigned char* key)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    // The process id keeps two processes off each other's file. One left by a crash under the same
    // id is removed first, because O_EXCL would refuse it.
    const std::string temp = path + "." + std::to_string(::getpid()) + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(errnoText("cannot create the protection key"));
    const bool written = ::write(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES)
                         && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike a rename, link fails when the name exists, so a key already there is never
    // overwritten; that would make everything sealed under it unreadable.
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    // Saved because the unlink below may change errno.
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked)
        return;
    // Another process stored its key first: that key replaces the one in the buffer, so both seal
    // under the same key. If the existing file does not hold a valid key, this ends in the
    // exception below.
    if (written && linkErrno == EEXIST && readKey(path, key))
        return;
    errno = linkErrno;
    throw std::runtime_error(errnoText("cannot store the protection key"));
}

// Threads of one process share the temporary name in createKey, so they must take turns.
std::mutex& keyMutex()
{
    static std::mutex m;
    return m;
}

void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

std::string DataProtection::protect(std::string_view clear)
{
    initSodium();
    unsigned char key[crypto_secretbox_KEYBYTES];
    {
        std::lock_guard lock(keyMutex());
        const std::string path = keyPath();
        if (!readKey(path, key))
            createKey(path, key);
    }
    // Sealing 10 bytes gives 4 of magic, 24 of nonce, 16 of tag and 10 of ciphertext: 54 in all.
    std::string sealed(kHeaderSize + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::memcpy(out, kMagic.data(), kMagic.size());
    unsigned char* nonce = out + kMagic.size();
    // A nonce must not repeat under the same key, so each call draws a new one and equal inputs
    // seal to different bytes.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + kHeaderSize, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return sealed;
}

std::optional<std::string> DataProtection::unprotect(std::string_view sealed)
{
    // The length check also keeps the size subtractions below from wrapping around.
    if (sealed.size() < kHeaderSize + crypto_secretbox_MACBYTES || sealed.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    initSodium();
    unsigned char key[crypto_secretbox_KEYBYTES];
    {
        std::lock_guard lock(keyMutex());
        if (!readKey(keyPath(), key))
            return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    const size_t cipherSize = sealed.size() - kHeaderSize;
    std::string clear(cipherSize - crypto_secretbox_MACBYTES, '\0');
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                   in + kHeaderSize, cipherSize, in + kMagic.size(), key)
                        == 0;
    sodium_memzero(key, sizeof key);
    // The tag did not match: the bytes were altered or sealed under another key.
    if (!opened)
        return std::nullopt;
    return clear;
}
