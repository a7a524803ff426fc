/*
 * Notes the cart's lines, awaits an availability answer for them, and compares both with the cart
 * as it stands by then. If that gives changes, a sheet names the products, and its OK takes the
 * lines out through the screen's callbacks. Both coroutines hold a PendingCheck and look at the
 * page again through a QPointer after their await, since it may be gone by then.
 */
#include "features/cart/cart_screen.h"

#include "features/cart/cart_sheets.h"
#include "shell/inactivity_service.h"
#include "core/base/fire_and_forget.h"

#include <QStringList>

QCoro::Task<> CartScreenState::_checkAvailability()
{
    QPointer<CartScreenState> self(this);
    const QList<AvailabilityCheck::NotedLine> noted = AvailabilityCheck::notedLines(items());
    if (noted.isEmpty())
        co_return;
    const PendingCheck check(this);
    const std::optional<Json> answer = co_await AvailabilityCheck::request(noted, m_screen.orderType);
    if (!answer || !self || !self->_mounted())
        co_return;
    // The customer may have changed the cart meanwhile: the changes are read against the lines now.
    const std::optional<QList<AvailabilityChange>> changes = AvailabilityCheck::changes(noted, *answer, self->items());
    if (changes && !changes->isEmpty())
        self->_showAvailabilitySheet(*changes);
}

void CartScreenState::_showAvailabilitySheet(const QList<AvailabilityChange>& changes)
{
    // A QCoro task runs at once up to its first suspension, so the sheet's own PendingCheck exists
    // before the one in _checkAvailability is released.
    fireAndForget(_showAvailabilitySheetAndApply(changes));
}

// Takes the list by value: the caller's list ends with its own coroutine while the sheet is still
// open.
QCoro::Task<> CartScreenState::_showAvailabilitySheetAndApply(QList<AvailabilityChange> changes)
{
    QPointer<CartScreenState> self(this);
    // The removals are part of the check: the order waits for them.
    const PendingCheck check(this);
    QStringList names;
    for (const AvailabilityChange& change : changes)
        names.append(change.productName);
    const bool acknowledged = co_await cart_sheets::showItemUnavailable(names);
    if (!acknowledged || !self || !self->_mounted())
        co_return;
    InactivityService::instance()->resume();
    self->_applyAvailabilityChanges(changes);
}

void CartScreenState::_applyAvailabilityChanges(const QList<AvailabilityChange>& changes)
{
    if (!_mounted())
        return;
    for (const AvailabilityChange& change : AvailabilityCheck::removalOrder(changes)) {
        const QList<CartItem>& lines = items();
        if (change.index < 0 || change.index >= lines.size())
            continue;
        // Read before the update, after which this index may hold another line or none.
        const int productId = lines[change.index].product->id.value_or(0);
        m_screen.onUpdateQuantity(change.index, 0);
        m_screen.onRemoveProductId(productId);
    }
    rebuild();
}
