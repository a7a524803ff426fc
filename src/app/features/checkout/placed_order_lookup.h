#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// After a placement whose reply never came, the backend may still have stored the order. Its order
// log tells: the order-logs list that the staff screens read shows each log with the number of the
// order placed under it.
struct PlacedOrderLookup
{
    // False when the backend gave no usable list: nothing can be decided yet.
    bool answered = false;
    // The order's number when one was placed under the log.
    std::optional<QString> orderNumber;

    // Reads every page of the logs of the days around the log's creation for the log with this id,
    // however many logs came after it.
    static QCoro::Task<PlacedOrderLookup> find(int orderLogId, QDateTime createdAround);
};
