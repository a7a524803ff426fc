#pragma once

#include "core/base/clock.h"

#include <qcoro/qcorotask.h>

// Offline PIN checks have no backend to slow a guesser down: after five wrong PINs in a row every
// further try waits, 30 s at first and twice as long after each further wrong PIN, at most 15
// minutes. The count lives in the session, so a restart does not reset it; a right PIN does.
class PinLockout
{
public:
    static constexpr int freeTries = 5;

    // The wait before the next try after that many wrong PINs in a row.
    static Clock::Duration waitAfter(int wrongInARow);
    // What is left of the current wait; zero when a PIN may be tried. With the clock behind the last
    // wrong PIN (set back), the whole wait counts from now.
    static QCoro::Task<Clock::Duration> remaining();
    // Counts a wrong PIN; the wait that follows starts now. Without a session there is no stored
    // PIN to guess, and nothing is counted.
    static QCoro::Task<> noteWrongPin();
    // A right PIN: the count starts again.
    static QCoro::Task<> clear();
};
