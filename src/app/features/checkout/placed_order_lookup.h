#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// After a placement whose reply never came, the backend may still have stored the order. Its order
// log may tell: the order-logs list that the staff screens read can show each log with the number
// of the order placed under it. Not every backend writes that number, so a log without one says
// nothing either way.
struct PlacedOrderLookup
{
    // False when the backend gave no usable list: nothing can be decided yet.
    bool answered = false;
    // Not answered because the request surely never reached the backend (refused, no route), as
    // opposed to a time-out, a list it refused, or one that never ends.
    bool unreachable = false;
    // The order's number when the log shows one placed under it.
    std::optional<QString> orderNumber;

    // Reads the logs of the days from the log's creation to today, with a few days' room for the
    // backend's calendar and the kiosk's clock, page after page until an empty one (a backend may
    // give fewer logs a page than asked for), for the log with this id. A page the same as the one
    // before it is a list that ignores its pages: it is not read on.
    static QCoro::Task<PlacedOrderLookup> find(int orderLogId, QDateTime createdAround);
};
