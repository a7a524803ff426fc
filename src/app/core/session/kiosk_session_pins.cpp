#include "core/session/kiosk_storage.h"

#include "core/base/in_thread_pool.h"
#include "core/base/item_fields.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <sodium.h>

#include <array>
#include <map>
#include <memory>
#include <string>

// Staff PINs are kept only as Argon2id hashes (salt and parameters inside the hash text). Hashing
// takes tens of milliseconds on purpose, so it runs on the thread pool while the event loop turns.
namespace {

const char* const kAdminPin = "admin_pin";
const char* const kStaffPin = "staff_pin";

QFuture<std::string> hashInThreadPool(std::string pin)
{
    return inThreadPool<std::string>([pin = std::move(pin)] {
        char out[crypto_pwhash_STRBYTES];
        if (sodium_init() < 0
            || crypto_pwhash_str(out, pin.data(), pin.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_MEMLIMIT_INTERACTIVE)
                   != 0)
            return std::string();
        return std::string(out);
    });
}

QFuture<bool> verifyInThreadPool(std::string hash, std::string pin)
{
    return inThreadPool<bool>([hash = std::move(hash), pin = std::move(pin)] {
        return sodium_init() >= 0 && crypto_pwhash_str_verify(hash.c_str(), pin.data(), pin.size()) == 0;
    });
}

bool isPinHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

// What a configuration last delivered for a PIN, known without an Argon2id run: the stored hash
// that matched it and a digest of the clear PIN under a key made for this process, both held in
// memory only. A poll that delivers the same PIN beside the same stored hash changes nothing.
using PinDigest = std::array<unsigned char, crypto_generichash_BYTES>;

struct KnownPin
{
    QString storedHash;
    PinDigest digest{};
};

std::map<std::string, KnownPin>& knownPins()
{
    static std::map<std::string, KnownPin> known;
    return known;
}

PinDigest pinDigest(const QString& pin)
{
    static const auto key = [] {
        std::array<unsigned char, crypto_generichash_KEYBYTES> made{};
        if (sodium_init() >= 0)
            randombytes_buf(made.data(), made.size());
        return made;
    }();
    const QByteArray bytes = pin.toUtf8();
    PinDigest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                       std::size_t(bytes.size()), key.data(), key.size());
    return digest;
}

bool isKnownPin(const char* key, const QString& stored, const PinDigest& digest)
{
    const auto found = knownPins().find(key);
    return found != knownPins().end() && found->second.storedHash == stored
           && sodium_memcmp(found->second.digest.data(), digest.data(), digest.size()) == 0;
}

QCoro::Task<bool> verifyPin(QString hash, QString pin)
{
    co_return co_await verifyInThreadPool(hash.toStdString(), pin.toStdString());
}

std::optional<QString> storedText(const std::optional<Json>& session, const char* key)
{
    if (!session || !session->contains(key) || session->at(key).is_null())
        return std::nullopt;
    return item_fields::textOf(session->at(key));
}

// Not a coroutine: GCC 12 destroys a lambda's captures twice when the lambda is a temporary
// inside a co_await expression.
QCoro::Task<> storeText(const char* key, const QString& text)
{
    return KioskStorage::update([key, text = text.toStdString()](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[key] = text;
    });
}

QCoro::Task<> savePin(const char* key, QString pin)
{
    const QString hash = co_await KioskStorage::hashPin(pin);
    if (!hash.isEmpty())
        co_await storeText(key, hash);
}

}  // namespace

QCoro::Task<QString> KioskStorage::hashPin(QString pin)
{
    const std::string hash = co_await hashInThreadPool(pin.toStdString());
    if (hash.empty())
        qWarning().noquote() << "[KioskStorage] A staff PIN could not be hashed";
    co_return QString::fromStdString(hash);
}

QCoro::Task<> KioskStorage::saveAdminPin(QString pin)
{
    co_await savePin(kAdminPin, pin);
}

QCoro::Task<> KioskStorage::saveStaffPin(QString pin)
{
    co_await savePin(kStaffPin, pin);
}

QCoro::Task<bool> KioskStorage::checkAdminPin(QString pin)
{
    co_return co_await _checkPin(kAdminPin, pin);
}

QCoro::Task<bool> KioskStorage::checkStaffPin(QString pin)
{
    co_return co_await _checkPin(kStaffPin, pin);
}

QCoro::Task<bool> KioskStorage::_checkPin(const char* key, QString pin)
{
    const std::optional<QString> stored = storedText(_loadNow(), key);
    if (!stored || stored->isEmpty())
        co_return false;
    if (isPinHash(*stored))
        co_return co_await verifyPin(*stored, pin);
    if (*stored != pin)
        co_return false;
    // A clear PIN of an earlier install: replace it by its hash, unless it changed meanwhile.
    const QString hash = co_await hashPin(pin);
    if (!hash.isEmpty()) {
        _updateNow([key, &stored, &hash](std::optional<Json>& session) {
            if (storedText(session, key) == stored)
                (*session)[key] = hash.toStdString();
        });
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> KioskStorage::loadAdminPin()
{
    co_return storedText(_loadNow(), kAdminPin);
}

QCoro::Task<std::optional<QString>> KioskStorage::loadStaffPin()
{
    co_return storedText(_loadNow(), kStaffPin);
}

Json KioskStorage::withoutConfigPins(Json config)
{
    auto data = config.find("data");
    if (data != config.end() && data->is_object()) {
        auto kiosk = data->find("kiosk");
        if (kiosk != data->end() && kiosk->is_object()) {
            kiosk->erase(kAdminPin);
            kiosk->erase(kStaffPin);
        }
    }
    return config;
}

QCoro::Task<> KioskStorage::saveConfigPins(Json config)
{
    const Json* kiosk = nullptr;
    if (config.contains("data") && config["data"].is_object() && config["data"].contains("kiosk")
        && config["data"]["kiosk"].is_object())
        kiosk = &config["data"]["kiosk"];
    if (!kiosk)
        co_return;

    Json changes = Json::object();
    for (const auto& [pinKey, permissionsKey] : {std::pair{kAdminPin, "admin_permissions"}, std::pair{kStaffPin, "staff_permissions"}}) {
        const QString pin = kiosk->contains(pinKey) ? item_fields::textOf(kiosk->at(pinKey)).trimmed() : QString();
        if (!pin.isEmpty()) {
            // A stored hash that already matches is kept, so an unchanged configuration writes nothing.
            const std::optional<QString> stored = storedText(_loadNow(), pinKey);
            const PinDigest digest = pinDigest(pin);
            if (!stored || !isKnownPin(pinKey, *stored, digest)) {
                bool matches = stored && isPinHash(*stored);
                if (matches)
                    matches = co_await verifyPin(*stored, pin);
                if (matches) {
                    knownPins()[pinKey] = {*stored, digest};
                } else {
                    const QString hash = co_await hashPin(pin);
                    if (!hash.isEmpty()) {
                        changes[pinKey] = hash.toStdString();
                        knownPins()[pinKey] = {hash, digest};
                    }
                }
            }
        }
        if (kiosk->contains(permissionsKey) && !kiosk->at(permissionsKey).is_null())
            changes[permissionsKey] = kiosk->at(permissionsKey);
    }
    // Hashing takes a while: a session cleared meanwhile (deactivation, an ended session) is not
    // brought back with the PINs alone.
    _updateNow([&changes](std::optional<Json>& session) {
        if (changes.empty() || !session)
            return;
        session->update(changes);
    });
}
