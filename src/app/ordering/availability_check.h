#pragma once

#include "ordering/cart_item.h"
#include "core/base/json.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// One cart line to remove because its product is no longer available.
struct AvailabilityChange
{
    int index = 0;          // the line's index in the cart when the answer was read
    QString productName;
};

// The cart's re-check of its products with "menu/check-availability": which lines to send, how the
// answer is read and in which order the lines leave.
class AvailabilityCheck
{
public:
    struct NotedLine
    {
        int index = 0;
        int productId = 0;
    };

    // The lines whose product can be checked: not a meal deal and with an id, in cart order.
    static QList<NotedLine> notedLines(const QList<CartItem>& lines);
    // The backend's "data" list for these products and order type; none on any failure.
    static QCoro::Task<std::optional<Json>> request(QList<NotedLine> noted, int orderType);
    // The noted lines the answer marks unavailable and that still hold their product in `lines`;
    // none when the answer cannot be read (an "id" that is not a number).
    static std::optional<QList<AvailabilityChange>> changes(const QList<NotedLine>& noted, const Json& answer,
                                                             const QList<CartItem>& lines);
    // Highest index first, so that removing a line never shifts one still to be removed.
    static QList<AvailabilityChange> removalOrder(QList<AvailabilityChange> changes);
};
