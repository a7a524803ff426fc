/*
 * Finds the cart lines whose product the backend reports as unavailable. notedLines records index
 * and product id before the request, request sends the ids, changes matches the answer against the
 * cart as it is by then, and removalOrder sorts the result for removal.
 */
#include "ordering/availability_check.h"

#include "core/backend/kiosk_api.h"

#include <QHash>

#include <algorithm>
#include <cmath>

QList<AvailabilityCheck::NotedLine> AvailabilityCheck::notedLines(const QList<CartItem>& lines)
{
    QList<NotedLine> noted;
    for (int index = 0; index < lines.size(); ++index) {
        const MenuProduct& product = *lines[index].product;
        if (!product.isCombo && product.id)
            noted.append({index, *product.id});
    }
    return noted;
}

namespace {

// The request's parts are built outside the coroutine: GCC 12 cannot compile string literals in
// braced lists inside one.
Json requestBody(const QList<AvailabilityCheck::NotedLine>& noted)
{
    Json ids = Json::array();
    for (const AvailabilityCheck::NotedLine& line : noted)
        ids.push_back(line.productId);
    return {{"item_ids", ids}};
}

KioskApi::QueryParams orderTypeQuery(int orderType)
{
    return {{QStringLiteral("order_type"), QString::number(orderType)}};
}

}  // namespace

// The list is taken by value so that the coroutine owns it even if the caller's copy goes away.
QCoro::Task<std::optional<Json>> AvailabilityCheck::request(QList<NotedLine> noted, int orderType)
{
    co_return co_await KioskApi::postList(requestBody(noted), orderTypeQuery(orderType));
}

std::optional<QList<AvailabilityChange>> AvailabilityCheck::changes(const QList<NotedLine>& noted, const Json& answer,
                                                                    const QList<CartItem>& lines)
{
    QHash<qint64, const Json*> answerById;
    for (const Json& element : answer) {
        // An element without an id is skipped, while an id of the wrong type discards the whole
        // answer.
        if (!element.is_object() || !element.contains("id") || element["id"].is_null())
            continue;
        const Json& id = element["id"];
        if (!id.is_number())
            return std::nullopt;
        // A fractional id is cut towards zero, so 12.0 and 12.7 both become 12.
        const qint64 key = id.is_number_float() ? qint64(std::trunc(id.get<double>())) : id.get<qint64>();
        // Of two elements with the same id the later one counts. The map points into answer, which
        // must outlive it.
        answerById.insert(key, &element);
    }

    QList<AvailabilityChange> result;
    for (const NotedLine& line : noted) {
        const Json* element = answerById.value(line.productId);
        // The customer may have changed the cart while the request ran.
        if (!element || line.index >= lines.size())
            continue;
        const MenuProduct& product = *lines[line.index].product;
        if (product.id != line.productId)
            continue;
        const auto available = element->find("is_available");
        // Only an explicit false removes a line; a missing or non-boolean value keeps it.
        if (available != element->end() && available->is_boolean() && !available->get<bool>())
            result.append({line.index, product.name});
    }
    return result;
}

QList<AvailabilityChange> AvailabilityCheck::removalOrder(QList<AvailabilityChange> changes)
{
    std::stable_sort(changes.begin(), changes.end(),
                     [](const AvailabilityChange& a, const AvailabilityChange& b) { return a.index > b.index; });
    return changes;
}
