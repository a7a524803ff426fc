/*
 * Stores card payments as JSON entries in one array of the kiosk session and changes them in place
 * by id. Most setters build a small change and pass it to changeEntry, which runs it inside the
 * store's update queue, so reading and writing an entry happen in one step. Readers go through
 * entries, which first moves over what the legacy key holds and then converts the stored JSON.
 * Claims are separate: they are counts in memory, not on disk, and the handler set by onLetGo runs
 * after the last one is released.
 */
#include "payments/payment_journal.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "core/session/kiosk_storage.h"

#include <QTimer>

#include <functional>

// Holders per entry id, with no key for an unclaimed entry. The counts live in memory only, so
// after a restart nothing is claimed.
QHash<QString, int> PaymentJournal::s_claimed;
std::function<void(const QString& id)> PaymentJournal::s_letGo;

namespace {

constexpr const char* kKey = "payment_journal";
// Where an earlier version kept a card payment taken whose order was not yet placed.
constexpr const char* kLegacyKey = "captured_orders";
// How many words to staff about an entry are on their way.
constexpr const char* kStaffWords = "staff_words_out";

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

// The counterpart of textOrNull: a missing key, a null and a value of another type all read as
// none. An empty text stays a value, so an entry captured with an empty reference still counts as
// captured.
std::optional<QString> optionalText(const Json& stored, const char* key)
{
    const Json* value = item_fields::valueAt(stored, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

Json objectAt(const Json& stored, const char* key)
{
    const Json* value = item_fields::valueAt(stored, key);
    return value && value->is_object() ? *value : Json::object();
}

// Only a stored boolean true counts, so a flag that an entry lacks reads as false.
bool flag(const Json& stored, const char* key)
{
    const Json* value = item_fields::valueAt(stored, key);
    return value && value->is_boolean() && value->get<bool>();
}

qint64 wordsOut(const Json& stored)
{
    const Json* value = item_fields::valueAt(stored, kStaffWords);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

QStringList textsAt(const Json& stored, const char* key)
{
    const Json* value = item_fields::valueAt(stored, key);
    QStringList texts;
    if (value && value->is_array()) {
        for (const Json& text : *value) {
            if (text.is_string())
                texts << toQString(text.get<std::string>());
        }
    }
    return texts;
}

Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// Returns a copy, so changes to it reach the session only when the caller assigns it back.
// Anything that is not an array reads as an empty one.
Json listAt(const Json& session, const char* key)
{
    const Json* list = session.is_object() ? item_fields::valueAt(session, key) : nullptr;
    return list && list->is_array() ? *list : Json::array();
}

// A captured order of the earlier version as a captured entry: its order may have been sent.
std::optional<Json> fromLegacy(const Json& stored)
{
    // Without an order object there is nothing to place, so such a value makes no entry.
    if (!stored.is_object() || !stored.contains("order") || !stored["order"].is_object())
        return std::nullopt;
    const QString reference = item_fields::text(stored, "reference");
    PaymentJournalEntry entry{.id = QStringLiteral("captured-") + reference,
                              .provider = item_fields::text(stored, "provider"),
                              .createdAtMs = Clock::now().toMSecsSinceEpoch(),
                              .capturedReference = reference,
                              .customerReceipt = optionalText(stored, "customer_receipt"),
                              .placementTried = true,
                              .paymentLabel = item_fields::text(stored, "payment_label"),
                              .order = stored["order"]};
    const Json logId = stored.value("order_log_id", Json());
    if (logId.is_number_integer())
        entry.orderLogId = logId.get<int>();
    // The log id now has its own field, and the journal keeps the order without it.
    entry.order.erase("order_log_id");
    return entry.toJson();
}

// Moves what the earlier version stored into the journal.
void takeInLegacy(Json& session)
{
    if (!session.contains(kLegacyKey))
        return;
    Json journal = listAt(session, kKey);
    for (const Json& stored : listAt(session, kLegacyKey)) {
        if (std::optional<Json> entry = fromLegacy(stored))
            journal.push_back(*entry);
    }
    // Erased in the same change that adds the entries, so a second pass finds no legacy key and
    // cannot add them twice.
    session.erase(kLegacyKey);
    if (!journal.empty())
        session[kKey] = journal;
}

using EntryChange = std::function<void(Json& entry)>;

// Applies the change to the stored entry with this id, if there is one: true once it is on disk.
QCoro::Task<bool> changeEntry(QString id, EntryChange change)
{
    // Written by the change while this coroutine waits for the store. It separates an entry that
    // was not there from one that was changed.
    bool found = false;
    const KioskStorage::Change update = [id, change, &found](std::optional<Json>& session) {
        if (!session || !session->is_object() || !session->contains(kKey))
            return;
        Json& journal = (*session)[kKey];
        if (!journal.is_array())
            return;
        for (Json& entry : journal) {
            if (entry.is_object() && item_fields::text(entry, "id") == id) {
                change(entry);
                found = true;
            }
        }
    };
    // Both conditions matter: the store may succeed with no entry matched, and a matched entry may
    // fail to reach the disk. A caller that gets false cannot tell which it was.
    const bool stored = co_await KioskStorage::checkedUpdate(update);
    co_return found && stored;
}

// Drops the entry with this id from the session.
KioskStorage::Change removal(QString id)
{
    // The id is captured by value, since the change runs later from the queue. Array elements that
    // are not objects are kept, and the key itself goes when nothing is left under it.
    return [id](std::optional<Json>& session) {
        if (!session || !session->is_object() || !session->contains(kKey))
            return;
        Json kept = Json::array();
        for (const Json& entry : listAt(*session, kKey)) {
            if (!entry.is_object() || item_fields::text(entry, "id") != id)
                kept.push_back(entry);
        }
        if (kept.empty())
            session->erase(kKey);
        else
            (*session)[kKey] = kept;
    };
}

// The key is captured as a bare pointer and used when the queued change runs, so pass a string
// literal or something else that lives as long.
QCoro::Task<bool> setFlag(QString id, const char* key)
{
    const EntryChange set = [key](Json& entry) { entry[key] = true; };
    co_return co_await changeEntry(id, set);
}

}  // namespace

QString PaymentJournalEntry::providerId(const char* key) const
{
    return item_fields::text(providerIds, key);
}

Json PaymentJournalEntry::toJson() const
{
    // An absent optional is written as null, which fromJson reads back as none. The count of staff
    // words is not part of the struct and so is not written here: replacing a stored entry with
    // this JSON would lose a count still running. That is why the setters edit the stored JSON
    // instead. Note that actedByHand is stored under "staff_told".
    Json stored = {{"id", id.toStdString()},
                   {"provider", provider.toStdString()},
                   {"test_mode", testMode},
                   {"created_at", createdAtMs},
                   {"order_log_id", orderLogId ? Json(*orderLogId) : Json()},
                   {"amount", amountMinor},
                   {"currency", currencyCode.toStdString()},
                   {"reference", reference.toStdString()},
                   {"terminal", terminal},
                   {"provider_ids", providerIds},
                   {"captured_reference", textOrNull(capturedReference)},
                   {"customer_receipt", textOrNull(customerReceipt)},
                   {"capture_read", captureRead},
                   {"capture_logged", captureLogged},
                   {"placement_tried", placementTried},
                   {"reported", reported},
                   {"order_number", textOrNull(orderNumber)},
                   {"placement_done", textList(placementDone)},
                   {"refusal_reported", refusalReported},
                   {"staff_told", actedByHand},
                   {"refused_at", refusedAtMs ? Json(*refusedAtMs) : Json()},
                   {"payment_label", paymentLabel.toStdString()},
                   {"order", order},
                   {"receipt", receipt}};
    return stored;
}

std::optional<PaymentJournalEntry> PaymentJournalEntry::fromJson(const Json& stored)
{
    // The id is the one field an entry cannot do without, as every later change finds its entry by
    // it.
    if (!stored.is_object() || item_fields::text(stored, "id").isEmpty())
        return std::nullopt;
    // Not a plain mirror of toJson: actedByHand is gathered from three stored values, so an entry
    // marked only "reported", or with one staff word on its way, reads as acted on by hand
    // although "staff_told" is false.
    PaymentJournalEntry entry{.id = item_fields::text(stored, "id"),
                              .provider = item_fields::text(stored, "provider"),
                              .testMode = flag(stored, "test_mode"),
                              .currencyCode = item_fields::text(stored, "currency"),
                              .reference = item_fields::text(stored, "reference"),
                              .terminal = objectAt(stored, "terminal"),
                              .providerIds = objectAt(stored, "provider_ids"),
                              .capturedReference = optionalText(stored, "captured_reference"),
                              .customerReceipt = optionalText(stored, "customer_receipt"),
                              .captureRead = flag(stored, "capture_read"),
                              .captureLogged = flag(stored, "capture_logged"),
                              .placementTried = flag(stored, "placement_tried"),
                              .reported = flag(stored, "reported"),
                              .orderNumber = optionalText(stored, "order_number"),
                              .placementDone = textsAt(stored, "placement_done"),
                              .refusalReported = flag(stored, "refusal_reported"),
                              // The previous release marked a payment it had told staff of only as reported.
                              .actedByHand = flag(stored, "staff_told") || flag(stored, "reported")
                                             || wordsOut(stored) > 0,
                              .paymentLabel = item_fields::text(stored, "payment_label"),
                              .order = objectAt(stored, "order"),
                              .receipt = objectAt(stored, "receipt")};
    // The type is checked before get, so a missing or odd value leaves the field's default, here
    // 0, and does not throw.
    const Json created = stored.value("created_at", Json());
    if (created.is_number_integer())
        entry.createdAtMs = created.get<qint64>();
    const Json amount = stored.value("amount", Json());
    if (amount.is_number_integer())
        entry.amountMinor = amount.get<qint64>();
    const Json logId = stored.value("order_log_id", Json());
    if (logId.is_number_integer())
        entry.orderLogId = logId.get<int>();
    const Json refusedAt = stored.value("refused_at", Json());
    if (refusedAt.is_number_integer())
        entry.refusedAtMs = refusedAt.get<qint64>();
    return entry;
}

QCoro::Task<bool> PaymentJournal::open(PaymentJournalEntry entry)
{
    const Json stored = entry.toJson();
    bool added = false;
    const KioskStorage::Change add = [stored, &added](std::optional<Json>& session) {
        // Unlike the terminal store, this does not create a session: without one the entry is not
        // added and open returns false.
        if (!session || !session->is_object())
            return;
        Json journal = listAt(*session, kKey);
        journal.push_back(stored);
        (*session)[kKey] = journal;
        added = true;
    };
    const bool onDisk = co_await KioskStorage::checkedUpdate(add);
    if (added && onDisk)
        co_return true;
    // Not written down, so it never starts: nothing of it may stay to be written later.
    if (added) {
        // A refused write leaves the entry in the session in memory, and the next successful write
        // would carry it to the disk. Removing it keeps a payment that never started from turning
        // up as an open one.
        const KioskStorage::Change drop = removal(entry.id);
        co_await KioskStorage::update(drop);
    }
    co_return false;
}

QCoro::Task<bool> PaymentJournal::addProviderIds(QString id, Json ids)
{
    // Merges into what is known: {"intent_id"} followed by {"session_id"} leaves both, and a
    // repeated key takes the newer value. The ids must be a JSON object, or update throws.
    const EntryChange add = [ids](Json& entry) {
        Json known = objectAt(entry, "provider_ids");
        known.update(ids);
        entry["provider_ids"] = known;
    };
    co_return co_await changeEntry(id, add);
}

QCoro::Task<bool> PaymentJournal::setReference(QString id, QString reference)
{
    const EntryChange set = [reference](Json& entry) { entry["reference"] = reference.toStdString(); };
    co_return co_await changeEntry(id, set);
}

QCoro::Task<bool> PaymentJournal::markCaptured(QString id, QString reference, std::optional<QString> customerReceipt,
                                                bool readFromProvider)
{
    // The receipt is overwritten on each call, with null when none is given. The "capture_read"
    // mark is only ever set, so a later call with readFromProvider false does not take it back.
    const EntryChange capture = [reference, customerReceipt, readFromProvider](Json& entry) {
        entry["captured_reference"] = reference.toStdString();
        entry["customer_receipt"] = textOrNull(customerReceipt);
        if (readFromProvider)
            entry["capture_read"] = true;
    };
    co_return co_await changeEntry(id, capture);
}

QCoro::Task<> PaymentJournal::markCaptureLogged(QString id)
{
    co_await setFlag(id, "capture_logged");
}

QCoro::Task<> PaymentJournal::setOrderLog(QString id, int orderLogId)
{
    const EntryChange set = [orderLogId](Json& entry) { entry["order_log_id"] = orderLogId; };
    co_await changeEntry(id, set);
}

// Wait for true before sending the order. On false the mark is cleared again through
// markPlacementAnswered, whose own result is not looked at.
QCoro::Task<bool> PaymentJournal::markPlacementTried(QString id)
{
    const bool written = co_await setFlag(id, "placement_tried");
    // Nothing was sent: a mark left in memory would be read as a try by every later pass.
    if (!written)
        co_await markPlacementAnswered(id);
    co_return written;
}

QCoro::Task<> PaymentJournal::markPlacementAnswered(QString id)
{
    const EntryChange clear = [](Json& entry) { entry["placement_tried"] = false; };
    co_await changeEntry(id, clear);
}

// Has a second effect: fromJson counts "reported" towards actedByHand, so the entry reads as acted
// on by hand from its next read on.
QCoro::Task<> PaymentJournal::markReported(QString id)
{
    co_await setFlag(id, "reported");
}

QCoro::Task<bool> PaymentJournal::setOrderNumber(QString id, QString orderNumber)
{
    const EntryChange set = [orderNumber](Json& entry) { entry["order_number"] = orderNumber.toStdString(); };
    co_return co_await changeEntry(id, set);
}

QCoro::Task<> PaymentJournal::markPlacementDone(QString id, QString step)
{
    // The list is read and written within one queued change, so two steps finishing close together
    // are both kept. A step already listed is not added again.
    const EntryChange mark = [step](Json& entry) {
        QStringList done = textsAt(entry, "placement_done");
        if (!done.contains(step))
            done << step;
        entry["placement_done"] = textList(done);
    };
    co_await changeEntry(id, mark);
}

QCoro::Task<> PaymentJournal::markRefusalReported(QString id)
{
    co_await setFlag(id, "refusal_reported");
}

QCoro::Task<> PaymentJournal::markActedByHand(QString id)
{
    co_await setFlag(id, "staff_told");
}

QCoro::Task<> PaymentJournal::beginStaffWord(QString id)
{
    // A count and not a flag, because words may overlap: two begun give 2, the first to end leaves
    // 1, and the entry still reads as acted on by hand. If the kiosk stops before the end, the
    // stored count keeps it reading so.
    const EntryChange begin = [](Json& entry) { entry[kStaffWords] = wordsOut(entry) + 1; };
    co_await changeEntry(id, begin);
}

QCoro::Task<> PaymentJournal::endStaffWord(QString id, bool mayHaveArrived)
{
    // Setting "staff_told" and lowering the count happen in one change, so no reader sees the word
    // ended but its possible arrival not yet noted.
    const EntryChange end = [mayHaveArrived](Json& entry) {
        if (mayHaveArrived)
            entry["staff_told"] = true;
        // An end without a begin gives 0 - 1 = -1, which erases the key like 0 does, so the count
        // never goes below zero.
        const qint64 out = wordsOut(entry) - 1;
        if (out > 0)
            entry[kStaffWords] = out;
        else
            entry.erase(kStaffWords);
    };
    co_await changeEntry(id, end);
}

QCoro::Task<> PaymentJournal::setRefusedAt(QString id, qint64 refusedAtMs)
{
    // Replaces any time already stored. Keeping the time of the first refusal is up to the caller.
    const EntryChange set = [refusedAtMs](Json& entry) { entry["refused_at"] = refusedAtMs; };
    co_await changeEntry(id, set);
}

QCoro::Task<> PaymentJournal::close(QString id)
{
    const KioskStorage::Change remove = removal(id);
    co_await KioskStorage::update(remove);
    // Claims go only after the entry has been removed, so the entry is not both stored and
    // unclaimed in between. A holder that releases later finds no count, and the let-go handler is
    // not called for a closed entry.
    s_claimed.remove(id);
}

QCoro::Task<QList<PaymentJournalEntry>> PaymentJournal::entries()
{
    const KioskStorage::Change legacy = [](std::optional<Json>& session) {
        if (session && session->is_object())
            takeInLegacy(*session);
    };
    // Must finish before the load below, or payments under the legacy key would be missing from
    // the result.
    co_await KioskStorage::update(legacy);
    const std::optional<Json> session = co_await KioskStorage::load();
    QList<PaymentJournalEntry> found;
    for (const Json& stored : listAt(session.value_or(Json::object()), kKey)) {
        // Values that are no entry are left out of the result but stay in the store.
        if (std::optional<PaymentJournalEntry> entry = PaymentJournalEntry::fromJson(stored))
            found.append(*entry);
    }
    co_return found;
}

QCoro::Task<std::optional<PaymentJournalEntry>> PaymentJournal::entry(QString id)
{
    // Reads through entries, so a payment still under the legacy key is found as well.
    const QList<PaymentJournalEntry> all = co_await entries();
    for (const PaymentJournalEntry& entry : all) {
        if (entry.id == id)
            co_return entry;
    }
    co_return std::nullopt;
}

QCoro::Task<PaymentJournalEntry> PaymentJournal::reread(PaymentJournalEntry held)
{
    const std::optional<PaymentJournalEntry> stored = co_await entry(held.id);
    co_return stored.value_or(held);
}

void PaymentJournal::claim(const QString& id)
{
    // The first claim creates the count at 0 and raises it to 1.
    ++s_claimed[id];
}

void PaymentJournal::release(const QString& id)
{
    const auto it = s_claimed.find(id);
    // The test also lowers the count: 2 becomes 1 and returns, 1 becomes 0 and goes on. An id
    // without claims is ignored.
    if (it == s_claimed.end() || --*it > 0)
        return;
    // The key must go, not stay at 0, because claimed only asks whether it is there.
    s_claimed.erase(it);
    // A closed entry lost its claims as it closed: this one may still hold something to settle.
    if (s_letGo)
        QTimer::singleShot(0, [id] {
            // Checked again because the handler may have been cleared between the release and this
            // turn of the event loop.
            if (s_letGo)
                s_letGo(id);
        });
}

bool PaymentJournal::claimed(const QString& id)
{
    return s_claimed.contains(id);
}

void PaymentJournal::onLetGo(std::function<void(const QString& id)> handler)
{
    // There is one handler at a time: a new one replaces the old, and an empty function switches
    // the notice off.
    s_letGo = std::move(handler);
}

PaymentJournal::Claim::Claim(std::optional<QString> id)
    : m_id(std::move(id))
{
    // Reads the member, since the parameter has been moved from by now.
    if (m_id)
        claim(*m_id);
}

PaymentJournal::Claim::~Claim()
{
    // Gives back exactly the one claim the constructor took. Copying is deleted, so no second
    // object can release it again.
    if (m_id)
        release(*m_id);
}
