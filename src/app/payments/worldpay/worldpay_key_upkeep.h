#pragma once

#include <qcoro/qcorotask.h>

// The Worldpay licence-key upkeep at the end of a configuration poll tick: a stored key at least
// four minutes old is refreshed, stored and announced to the backend. A key found expired and
// denied is removed, so Worldpay is no longer set up; any other failure leaves everything for the
// next tick to try again.
class WorldpayKeyUpkeep
{
public:
    static QCoro::Task<> _maybeRefreshWorldpayToken();

    // An upkeep is running; two never overlap.
    static bool worldpayRefreshRunning;
};
