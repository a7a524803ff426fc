/*
 * Runs the back-office item list: it fetches pages from the backend by search text and status, and
 * keeps the raw items beside the display rows built from them. A new search or filter starts again
 * at page one, while loading more appends the next page. Requests are coroutines that can outlive
 * the screen or be overtaken, so they check both before touching state. Status switches and price
 * edits change the held item first and then rebuild its row.
 */
#include "features/backoffice/item_management_screen.h"

#include "core/base/error_text.h"
#include "core/base/fire_and_forget.h"
#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "ordering/menu_cache_service.h"
#include "shell/push_route.h"
#include "shell/view_url.h"
#include "ui/text_editing_controller.h"

#include <QPointer>

namespace {

// The item objects of a page's reply; none when the reply has no list.
QList<Json> itemRowsOf(const std::optional<Json>& data)
{
    const Json* items = data && data->is_object() ? item_fields::valueAt(*data, "items") : nullptr;
    QList<Json> rows;
    if (items && items->is_array()) {
        for (const Json& entry : *items) {
            if (entry.is_object())
                rows << entry;
        }
    }
    return rows;
}

constexpr Clock::Duration kToastTime{3000};

QString itemIdOf(const Json& item)
{
    const Json* id = item.is_object() ? item_fields::valueAt(item, "id") : nullptr;
    return id ? item_fields::textOf(*id) : QString();
}

double price(const Json& item, const char* key)
{
    const Json* value = item_fields::valueAt(item, key);
    // A missing or non-numeric price reads as 0, which the price line leaves out.
    return value && value->is_number() ? value->get<double>() : 0.0;
}

// Not a coroutine: the body is built before it is awaited.
QCoro::Task<Json> postToggle(const Json& id, bool enabled)
{
    return KioskApi::post(QStringLiteral("control-panel/item-toggle"), Json{{"item_id", id}, {"enabled", enabled}});
}

}  // namespace

ItemManagementScreenState::ItemManagementScreenState(QObject* parent)
    : QObject(parent), m_searchController(new TextEditingController(this))
{
    // The first page is requested at construction, with no search or status set.
    fireAndForget(_load());
}

ItemManagementScreenState::~ItemManagementScreenState() = default;

QString ItemManagementScreenState::branchText() const
{
    const QString branch = KioskConfig::branchName();
    return branch.isEmpty() ? QString() : QStringLiteral("Branch: ") + branch;
}

Json ItemManagementScreenState::item(const QString& id) const
{
    for (const Json& entry : m_items) {
        if (itemIdOf(entry) == id)
            return entry;
    }
    // An unknown id gives a null value, for instance when a reload has dropped the item.
    return {};
}

bool ItemManagementScreenState::isActive(const Json& item)
{
    const Json* status = item.is_object() ? item_fields::valueAt(item, "status") : nullptr;
    return status && item_fields::isOne(*status);
}

QString ItemManagementScreenState::priceLine(const Json& item, const QString& currencySymbol)
{
    QStringList parts;
    if (const double takeaway = price(item, "kiosk_takeaway_price"); takeaway > 0)
        parts << QStringLiteral("Takeaway: ") + money::text(currencySymbol, takeaway);
    if (const double dineIn = price(item, "kiosk_dine_in_price"); dineIn > 0)
        parts << QStringLiteral("Dine-in: ") + money::text(currencySymbol, dineIn);
    return parts.isEmpty() ? QStringLiteral("No price set") : parts.join(QStringLiteral("  •  "));
}

QString ItemManagementScreenState::pictureUrl(const Json& item)
{
    const Json* picture = item_fields::firstValue(item, {"image_url", "image"});
    return picture && picture->is_string() ? KioskApi::resolveMediaUrl(item_fields::textOf(*picture)) : QString();
}

void ItemManagementScreenState::focusSearch()
{
    if (m_showKeyboard)
        return;
    m_showKeyboard = true;
    emit showKeyboardChanged();
}

void ItemManagementScreenState::dismissKeyboard()
{
    if (!m_showKeyboard)
        return;
    m_showKeyboard = false;
    emit showKeyboardChanged();
}

void ItemManagementScreenState::applySearch()
{
    dismissKeyboard();
    // The search text is taken over here and not while typing, so loading more keeps asking for
    // the search whose results are on screen.
    m_search = m_searchController->text().trimmed();
    fireAndForget(_load());
}

void ItemManagementScreenState::clearSearch()
{
    m_searchController->clear();
    dismissKeyboard();
    m_search.clear();
    fireAndForget(_load());
}

void ItemManagementScreenState::chooseStatus(const QString& value)
{
    dismissKeyboard();
    m_statusFilter = value;
    emit filterChanged();
    fireAndForget(_load());
}

void ItemManagementScreenState::loadMore()
{
    fireAndForget(_loadMore());
}

void ItemManagementScreenState::toggleStatus(int row)
{
    // The item is handed over as a copy, because a reload may replace the list while the request
    // runs.
    if (row >= 0 && row < m_items.size())
        fireAndForget(_toggleStatus(m_items[row]));
}

void ItemManagementScreenState::editPrice(int row)
{
    dismissKeyboard();
    if (row < 0 || row >= m_items.size())
        return;
    // The sheet gets the item's id and not its row number, since rows can shift or vanish while it
    // is open.
    pushRoute({QString(), viewUrl(QStringLiteral("features/backoffice/KioskPriceEditorSheet.qml")),
               {{QStringLiteral("screen"), QVariant::fromValue(this)}, {QStringLiteral("itemId"), itemIdOf(m_items[row])}},
               Navigator::Kind::Sheet});
}

QCoro::Task<> ItemManagementScreenState::_load()
{
    // Each load takes a new number, which makes replies to earlier requests stale: if a filter
    // changes while load 1 waits, load 2 starts and the reply to 1 finds 2 and is dropped.
    const int generation = ++m_generation;
    m_page = 1;
    m_hasMore = true;
    // The old rows go at once, so results of the previous search are not shown under the new one.
    showItems({}, false);
    setLoading(true, false);

    const QPointer<ItemManagementScreenState> self(this);
    const KioskApi::QueryParams params = buildParams(1);
    QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/items"), params);
    const std::optional<Json> data = co_await std::move(request);
    // The pointer is tested first, because the members may not be read once the screen is gone.
    if (!self || generation != m_generation)
        co_return;
    const QList<Json> rows = itemRowsOf(data);
    // Just a JSON true continues the paging; a missing reply, a missing field or the number 1 ends
    // it.
    m_hasMore = data && data->is_object() && data->value("has_more", Json()) == true;
    m_page = 1;
    showItems(rows, false);
    setLoading(false, false);
}

QCoro::Task<> ItemManagementScreenState::_loadMore()
{
    // One page at a time: a second request before the reply would ask for the same page and append
    // its items twice.
    if (m_loadingMore || !m_hasMore || m_loading)
        co_return;
    // The number is read without raising it, so this request belongs to the current list and a new
    // load overtakes it.
    const int generation = m_generation;
    setLoading(false, true);

    const QPointer<ItemManagementScreenState> self(this);
    const KioskApi::QueryParams params = buildParams(m_page + 1);
    QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/items"), params);
    const std::optional<Json> data = co_await std::move(request);
    // An overtaken request leaves the loading flags alone, since the newer load has already set
    // them for itself.
    if (!self || generation != m_generation)
        co_return;
    const QList<Json> rows = itemRowsOf(data);
    m_hasMore = data && data->is_object() && data->value("has_more", Json()) == true;
    // The page advances after the reply, so the number stays that of the last page appended.
    m_page += 1;
    showItems(rows, true);
    setLoading(false, false);
}

// The switch moves only once the backend has taken the change; the request always asks for the
// opposite of the recorded state, and a second tap while it runs sends nothing.
QCoro::Task<> ItemManagementScreenState::_toggleStatus(Json item)
{
    dismissKeyboard();
    const QString id = itemIdOf(item);
    // The id, not the row, marks a running request, so the mark survives a reload of the list and
    // the rebuilt row still shows it.
    if (m_togglingIds.contains(id))
        co_return;
    const bool enabled = !isActive(item);
    m_togglingIds.insert(id);
    // Rebuilds the row so that it shows the running request before the reply comes.
    refreshRow(id);

    const QPointer<ItemManagementScreenState> self(this);
    QString failure;
    try {
        QCoro::Task<Json> request = postToggle(item["id"], enabled);
        co_await std::move(request);
        // The kiosk's own menu follows at once, whether or not this screen is still open.
        MenuCacheService::instance()->refreshAfterChangeHere();
        if (!self)
            co_return;
        // The item is looked up again by id, because the list may have been reloaded or extended
        // during the request; if it is no longer there, nothing is changed.
        for (Json& entry : m_items) {
            if (itemIdOf(entry) == id) {
                entry["status"] = enabled ? 1 : 0;
                break;
            }
        }
    } catch (const std::exception& error) {
        failure = error_text::friendly(error);
    }
    // Needed after a failure too: the exception path arrives here without having checked that the
    // screen still exists.
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showToast(QStringLiteral("Failed to update status: ") + failure, true);
    // The mark is removed before the row is rebuilt; in the other order the row would go on
    // showing a running request.
    m_togglingIds.remove(id);
    refreshRow(id);
}

void ItemManagementScreenState::applyPrices(const QString& id, const Json& prices)
{
    for (Json& entry : m_items) {
        if (itemIdOf(entry) != id)
            continue;
        // Overwrites just the keys delivered and leaves the item's other fields, such as name and
        // status, as they were.
        for (const auto& [key, value] : prices.items())
            entry[key] = value;
        refreshRow(id);
        return;
    }
}

void ItemManagementScreenState::showToast(const QString& message, bool isError)
{
    m_toastText = message;
    m_toastIsError = isError;
    m_toastShown = true;
    emit toastChanged();
    // Each toast gets its own number, so the timer of an earlier one cannot hide it: a second
    // toast shown 2 s after the first stays until 5 s, not 3 s.
    fireAndForget(hideToastLater(++m_toastCount));
}

QCoro::Task<> ItemManagementScreenState::hideToastLater(int shown)
{
    const QPointer<ItemManagementScreenState> self(this);
    co_await Clock::sleep(kToastTime);
    if (!self || shown != m_toastCount)
        co_return;
    m_toastShown = false;
    emit toastChanged();
}

KioskApi::QueryParams ItemManagementScreenState::buildParams(int page) const
{
    KioskApi::QueryParams params{{QStringLiteral("limit"), QString::number(pageSize)},
                                 {QStringLiteral("page"), QString::number(page)}};
    // An empty search or status is left out of the query instead of being sent as an empty value.
    if (!m_search.isEmpty())
        params.insert(QStringLiteral("search"), m_search);
    if (!m_statusFilter.isEmpty())
        params.insert(QStringLiteral("status"), m_statusFilter);
    return params;
}

QVariantMap ItemManagementScreenState::rowOf(const Json& item) const
{
    const Json* name = item_fields::valueAt(item, "name");
    const Json* category = item_fields::valueAt(item, "category");
    const QString id = itemIdOf(item);
    return {{"id", id},
            {"name", item_fields::shown(name ? item_fields::textOf(*name) : QString())},
            {"category", category && category->is_string() ? item_fields::shown(item_fields::textOf(*category)) : QString()},
            {"active", isActive(item)},
            {"priceLine", priceLine(item, KioskConfig::currencySymbol())},
            {"pictureUrl", pictureUrl(item)},
            {"toggling", m_togglingIds.contains(id)}};
}

void ItemManagementScreenState::showItems(const QList<Json>& items, bool append)
{
    QList<QVariantMap> rows;
    for (const Json& entry : items)
        rows << rowOf(entry);
    // Items and rows change together and keep the same order, because the row number a tap
    // delivers is used as an index into the items.
    if (append) {
        m_items.append(items);
        m_rows.append(rows);
    } else {
        m_items = items;
        m_rows.reset(rows);
    }
    emit itemsChanged();
}

void ItemManagementScreenState::refreshRow(const QString& id)
{
    for (int row = 0; row < m_items.size(); ++row) {
        // The row is built anew from the held item, so a change must be written to the item before
        // this is called.
        if (itemIdOf(m_items[row]) == id)
            m_rows.replace(row, rowOf(m_items[row]));
    }
}

void ItemManagementScreenState::setLoading(bool loading, bool loadingMore)
{
    // Both flags are set before the one signal, so a listener does not see a mix of old and new
    // state.
    m_loading = loading;
    m_loadingMore = loadingMore;
    emit loadingChanged();
}
