/*
 * Keeps the chosen terminal as one key of the shared kiosk session, with separate keys for test
 * and live mode. Writes go through the update queue of KioskStorage, while load reads the session
 * and picks out the key of the current mode.
 */
#include "payments/dojo/dojo_terminal_store.h"

#include "core/session/kiosk_storage.h"

namespace {

std::string key()
{
    return KioskStorage::testMode ? "dojo_terminal_test" : "dojo_terminal";
}

}  // namespace

QCoro::Task<> DojoTerminalStore::save(Json terminal)
{
    // The key is worked out now and captured, so a mode switch while the change waits in the queue
    // does not redirect the write. A missing session is created here, whereas clear leaves it
    // missing.
    return KioskStorage::update([terminal = std::move(terminal), key = key()](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[key] = terminal;
    });
}

QCoro::Task<std::optional<Json>> DojoTerminalStore::load()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    if (!session)
        co_return std::nullopt;
    const auto it = session->find(key());
    if (it == session->end() || !it->is_object())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> DojoTerminalStore::clear()
{
    return KioskStorage::update([key = key()](std::optional<Json>& session) {
        if (session)
            session->erase(key);
    });
}
