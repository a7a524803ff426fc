/*
 * Turns a count of wrong PINs in a row into a growing wait and keeps that count, with the time of
 * the last wrong PIN, as one object in the stored session. A caller asks for the remaining wait
 * before it checks a PIN, then reports a wrong one or clears the count after a right one. Changes
 * go through the storage's update, so they apply to the latest session.
 */
#include "core/session/pin_lockout.h"

#include "core/session/kiosk_storage.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

const char* const kLockoutKey = "offline_pin_lockout";
constexpr Clock::Duration kFirstWait = 30s;
constexpr Clock::Duration kLongestWait = 15min;

struct Record {
    int wrongInARow = 0;
    qint64 lastWrongAtMs = 0;
};

Record recordOf(const std::optional<Json>& session)
{
    if (!session || !session->is_object())
        return {};
    const auto stored = session->find(kLockoutKey);
    if (stored == session->end() || !stored->is_object())
        return {};
    const Json count = stored->value("wrong_in_a_row", Json());
    const Json at = stored->value("last_wrong_at", Json());
    // A missing or non-integer field reads as 0 and a negative count is raised to 0, so a damaged
    // record means no wait.
    return {count.is_number_integer() ? std::max(0, count.get<int>()) : 0, at.is_number_integer() ? at.get<qint64>() : 0};
}

}  // namespace

Clock::Duration PinLockout::waitAfter(int wrongInARow)
{
    if (wrongInARow < freeTries)
        return 0ms;
    Clock::Duration wait = kFirstWait;
    // Five wrong PINs skip the loop and give 30 s, seven double twice to 120 s, and ten reach 960
    // s, which is cut to 900 s. Stopping at the cap keeps a huge count from overflowing the
    // duration.
    for (int doubling = freeTries; doubling < wrongInARow && wait < kLongestWait; ++doubling)
        wait *= 2;
    return std::min(wait, kLongestWait);
}

QCoro::Task<Clock::Duration> PinLockout::remaining()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    const Record record = recordOf(session);
    const Clock::Duration wait = waitAfter(record.wrongInARow);
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    if (wait > Clock::Duration(0) && now < record.lastWrongAtMs) {
        // The clock went back (a dead clock battery, no network to set it): the last wrong try
        // would lie ahead for as long as the clock is behind. The wait counts from now instead.
        QCoro::Task<> restamping = KioskStorage::update([now](std::optional<Json>& stored) {
            if (!stored || !stored->is_object())
                return;
            const auto found = stored->find(kLockoutKey);
            if (found != stored->end() && found->is_object())
                (*found)["last_wrong_at"] = now;
        });
        co_await std::move(restamping);
        co_return wait;
    }
    // With a 60 s wait, 45 s after the last wrong PIN 15 s are left; after 70 s the result would
    // be -10 s and becomes zero.
    const Clock::Duration left = std::clamp(wait - Clock::Duration(now - record.lastWrongAtMs), Clock::Duration(0), wait);
    co_return left;
}

QCoro::Task<> PinLockout::noteWrongPin()
{
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    return KioskStorage::update([now](std::optional<Json>& session) {
        if (!session)
            return;
        // The count is read inside the change, so two wrong PINs noted close together add two.
        const int wrong = recordOf(session).wrongInARow + 1;
        (*session)[kLockoutKey] = {{"wrong_in_a_row", wrong}, {"last_wrong_at", now}};
    });
}

QCoro::Task<> PinLockout::clear()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    // Without a record nothing is written, which spares a disk write on an ordinary right PIN.
    if (!session || !session->contains(kLockoutKey))
        co_return;
    QCoro::Task<> erasing = KioskStorage::update([](std::optional<Json>& stored) {
        if (stored)
            stored->erase(kLockoutKey);
    });
    co_await std::move(erasing);
}
