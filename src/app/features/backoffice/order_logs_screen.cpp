/*
 * Each filter change here ends in load(), which raises the generation counter, empties the list
 * and asks the backend for page 1; loadMore() later adds further pages under the same generation.
 * The filter fields are read when a request is built, so a setter has to store its value before it
 * starts the load. A reply runs through recordsOf() into setRecords(), and rows() turns the kept
 * records into display text. The mode decides path, title and kiosk handling and has to be set
 * before start(). The loading coroutines may outlive the screen, so they check a weak pointer
 * after each wait.
 */
#include "features/backoffice/order_logs_screen.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "features/backoffice/date_picker.h"
#include "ordering/order_log_dates.h"
#include "printing/order_log_receipt.h"
#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/view_url.h"
#include "ui/print_loader.h"

#include <QDebug>

namespace {

// A void record shows a fixed label in place of its number. Other numbers get a leading "#" unless
// they have one: "57" becomes "#57", and "#57" stays.
QString orderNumberLabel(const OrderLogRecord& record)
{
    if (record.isVoid())
        return QStringLiteral("Void Orders");
    const QString number = record.orderNumber();
    return number.startsWith(QLatin1Char('#')) ? number : QLatin1Char('#') + number;
}

// The symbol is passed in so that rows() reads the configuration once per list and not once per
// record.
QVariantMap rowOf(const OrderLogRecord& record, const QString& symbol)
{
    return {{QStringLiteral("orderNumber"), orderNumberLabel(record)},
            {QStringLiteral("orderType"), record.orderTypeLabel()},
            {QStringLiteral("total"), money::text(symbol, record.shownAmount("total"))},
            {QStringLiteral("customer"), record.text("customer_name", QStringLiteral("Guest"))},
            {QStringLiteral("date"), order_log_dates::listDateTime(item_fields::valueAt(record.json(), "created_at"))},
            {QStringLiteral("paymentMethod"), record.text("payment_method", QStringLiteral("Unknown"))},
            {QStringLiteral("paymentStatus"), record.text("payment_status", QStringLiteral("Pending"))},
            {QStringLiteral("paid"), record.isPaid()},
            {QStringLiteral("orderStatus"), record.text("order_status", QStringLiteral("Pending"))}};
}

// The "orders" of a list reply; elements that are no objects are left out.
QList<OrderLogRecord> recordsOf(const Json& data)
{
    QList<OrderLogRecord> records;
    const Json* orders = item_fields::valueAt(data, "orders");
    // A reply without an "orders" array gives the same empty list as an empty array; load()
    // recognises a failed request by the missing reply, not by this result.
    if (!orders || !orders->is_array())
        return records;
    for (const Json& order : *orders) {
        if (order.is_object())
            records.append(OrderLogRecord(order));
    }
    return records;
}

}  // namespace

OrderLogsScreenState::OrderLogsScreenState(QObject* parent)
    : QObject(parent), m_searchController(new TextEditingController(this))
{
}

OrderLogsScreenState::~OrderLogsScreenState() = default;

void OrderLogsScreenState::setOrdersMode(bool ordersMode)
{
    if (m_ordersMode == ordersMode)
        return;
    m_ordersMode = ordersMode;
    emit ordersModeChanged();
    // showKiosks depends on the mode as well but is announced by this signal, so both have to go
    // out.
    emit kiosksChanged();
}

QString OrderLogsScreenState::title() const
{
    return m_ordersMode ? QStringLiteral("Orders") : QStringLiteral("Order Logs");
}

// Built anew on every read, in the order of m_orders: a row's index is the index that viewOrder()
// and printOrder() expect.
QVariantList OrderLogsScreenState::rows() const
{
    const QString symbol = KioskConfig::currencySymbol();
    QVariantList rows;
    rows.reserve(m_orders.size());
    for (const OrderLogRecord& record : m_orders)
        rows.append(rowOf(record, symbol));
    return rows;
}

QString OrderLogsScreenState::fromDateText() const
{
    return m_dates.from ? order_log_dates::chipDate(*m_dates.from) : QString();
}

QString OrderLogsScreenState::toDateText() const
{
    return m_dates.to ? order_log_dates::chipDate(*m_dates.to) : QString();
}

// Looks at the applied order number, not at text still being typed into the search field.
bool OrderLogsScreenState::hasFilters() const
{
    return m_dates.isSet() || !m_orderNumber.isEmpty() || !m_kioskId.isEmpty();
}

QString OrderLogsScreenState::kioskLabel() const
{
    for (const QVariant& kiosk : m_kiosks) {
        const QVariantMap entry = kiosk.toMap();
        // loadKiosks() stores a missing id as an empty string, so without the first test "no
        // choice" would match such an entry and show its name.
        if (!m_kioskId.isEmpty() && entry.value(QStringLiteral("id")).toString() == m_kioskId)
            return entry.value(QStringLiteral("name")).toString();
    }
    return QStringLiteral("All Kiosks");
}

QString OrderLogsScreenState::listPath() const
{
    return m_ordersMode ? QStringLiteral("control-panel/orders") : QStringLiteral("control-panel/order-logs");
}

// Filters that are not set are left out, not sent empty. Page 2 of a search for "57" in the order
// logs, without dates, gives limit=20, page=2 and order_number=57.
QMap<QString, QString> OrderLogsScreenState::buildParams(int page) const
{
    QMap<QString, QString> params{{QStringLiteral("limit"), QString::number(pageSize)},
                                  {QStringLiteral("page"), QString::number(page)}};
    if (m_ordersMode) {
        // Sent in orders mode even when one kiosk is chosen; kiosk_id then goes along with it.
        params.insert(QStringLiteral("all_kiosks"), QStringLiteral("1"));
        if (!m_kioskId.isEmpty())
            params.insert(QStringLiteral("kiosk_id"), m_kioskId);
    }
    if (m_dates.from)
        params.insert(QStringLiteral("from_date"), order_log_dates::queryDate(*m_dates.from));
    if (m_dates.to)
        params.insert(QStringLiteral("to_date"), order_log_dates::queryDate(*m_dates.to));
    if (!m_orderNumber.isEmpty())
        params.insert(QStringLiteral("order_number"), m_orderNumber);
    return params;
}

void OrderLogsScreenState::start()
{
    if (m_ordersMode) {
        // Set directly and not through applyFrom(), which would start a load of its own before the
        // kiosks are fetched.
        m_dates = DateRange::lastDay(Clock::now().date());
        emit filtersChanged();
    }
    fireAndForget(startLoading());
}

// The orders wait for the kiosk request to end, but not for its success: loadKiosks() returns
// normally on a failure and the list is loaded all the same.
QCoro::Task<> OrderLogsScreenState::startLoading()
{
    const QPointer self(this);
    if (m_ordersMode) {
        QCoro::Task<> kiosks = loadKiosks();
        co_await kiosks;
        // The screen may have been destroyed during the wait; calling load() would then use a dead
        // object.
        if (!self)
            co_return;
    }
    QCoro::Task<> first = load();
    co_await first;
}

QCoro::Task<> OrderLogsScreenState::loadKiosks()
{
    const QPointer self(this);
    QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/branch-kiosks"));
    const std::optional<Json> data = co_await request;
    // A failure leaves m_kiosks as it was. If that is empty, showKiosks() stays false and the
    // kiosk choice is not offered.
    if (!self || !data)
        co_return;
    const Json* kiosks = item_fields::valueAt(*data, "kiosks");
    if (!kiosks || !kiosks->is_array())
        co_return;
    QVariantList entries;
    for (const Json& kiosk : *kiosks) {
        if (!kiosk.is_object())
            continue;
        const Json* id = item_fields::valueAt(kiosk, "id");
        const Json* name = item_fields::valueAt(kiosk, "name");
        entries.append(QVariantMap{{QStringLiteral("id"), id ? item_fields::textOf(*id) : QString()},
                                   {QStringLiteral("name"), name ? item_fields::textOf(*name) : QString()}});
    }
    m_kiosks = entries;
    emit kiosksChanged();
}

QCoro::Task<> OrderLogsScreenState::load()
{
    const QPointer self(this);
    // The local copy marks this request. If reloads 1, 2 and 3 overlap, the replies of 1 and 2
    // find the counter at 3 and stop below, in whatever order they arrive.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // A next page still under way will be dropped by its generation check before it can lower this
    // flag, so it is lowered here.
    m_loadingMore = false;
    m_loadFailed = false;
    m_loadMoreFailed = false;
    m_page = 1;
    m_hasMore = true;
    // Emptied before the request, so that rows of the old filter are not shown under the new one.
    setRecords({});
    emit listStateChanged();

    const QString path = listPath();
    QCoro::Task<std::optional<Json>> request = KioskApi::get(path, buildParams(1));
    const std::optional<Json> data = co_await request;
    if (!self || generation != m_generation)
        co_return;
    QList<OrderLogRecord> records = data ? recordsOf(*data) : QList<OrderLogRecord>();
    // The count only: a reply body carries customers' names.
    const QString outcome = data ? QStringLiteral("%1 records").arg(records.size()) : QStringLiteral("no reply");
    qInfo().noquote() << QStringLiteral("ORDERS API RESPONSE (%1): %2").arg(path, outcome);
    m_loading = false;
    m_loadFailed = !data;
    // A full page counts as a sign of more: 20 records keep paging on, 19 end it. After a failure
    // the list is empty, so this turns false too.
    m_hasMore = records.size() >= pageSize;
    setRecords(std::move(records));
    emit listStateChanged();
}

QCoro::Task<> OrderLogsScreenState::loadMore()
{
    // One page at a time, and only after a first page has arrived. This also absorbs the repeated
    // calls that scrolling produces.
    if (m_loading || m_loadingMore || !m_hasMore || m_loadFailed)
        co_return;
    const QPointer self(this);
    // Copied but not raised: a next page belongs to the current list, and only a reload makes it
    // outdated.
    const quint64 generation = m_generation;
    // m_page itself moves on only when the reply is in, so a retry after a failure asks for the
    // same page again.
    const int page = m_page + 1;
    m_loadingMore = true;
    m_loadMoreFailed = false;
    emit listStateChanged();

    QCoro::Task<std::optional<Json>> request = KioskApi::get(listPath(), buildParams(page));
    const std::optional<Json> data = co_await request;
    if (!self || generation != m_generation)
        co_return;
    m_loadingMore = false;
    if (!data) {
        // The page is asked for again by the retry; the rows so far stay.
        m_loadMoreFailed = true;
        emit listStateChanged();
        co_return;
    }
    const QList<OrderLogRecord> more = recordsOf(*data);
    m_page = page;
    m_hasMore = more.size() >= pageSize;
    QList<OrderLogRecord> records = m_orders;
    records.append(more);
    setRecords(std::move(records));
    emit listStateChanged();
}

// The one place that changes m_orders, so no change can miss its rowsChanged.
void OrderLogsScreenState::setRecords(QList<OrderLogRecord> records)
{
    m_orders = std::move(records);
    emit rowsChanged();
}

void OrderLogsScreenState::retry()
{
    fireAndForget(load());
}

void OrderLogsScreenState::retryMore()
{
    // onScroll() asks for nothing while this flag is set, so after a failed page only this retry
    // or a reload goes on.
    m_loadMoreFailed = false;
    fireAndForget(loadMore());
}

void OrderLogsScreenState::onScroll(qreal offset, qreal maxExtent)
{
    // With a maxExtent of 1000, offsets from 800 on ask for the next page. With a maxExtent of 0
    // the limit is -200, so offset 0 passes and pages follow until the view can scroll or the list
    // ends.
    if (offset >= maxExtent - loadMoreDistance && !m_loadingMore && m_hasMore && !m_loadMoreFailed)
        fireAndForget(loadMore());
}

void OrderLogsScreenState::clearFilters()
{
    m_searchController->clear();
    // Both dates become open; the day that start() presets in orders mode is not put back.
    m_dates = {};
    m_kioskId.clear();
    m_orderNumber.clear();
    emit filtersChanged();
    fireAndForget(load());
}

void OrderLogsScreenState::pickFrom()
{
    fireAndForget(pickDate(true));
}

void OrderLogsScreenState::pickTo()
{
    // The From picker has no such condition; whether a To day may be chosen is up to the date
    // range.
    if (m_dates.canPickTo())
        fireAndForget(pickDate(false));
}

QCoro::Task<> OrderLogsScreenState::pickDate(bool fromBound)
{
    const QPointer self(this);
    const QDate today = Clock::now().date();
    const DateRange::Picker picker = fromBound ? m_dates.fromPicker(today) : m_dates.toPicker(today);
    Navigator::Route route{.source = viewUrl(QStringLiteral("features/backoffice/DatePickerDialog.qml")),
                           .properties = {{QStringLiteral("firstDay"), DatePickerState::dayText(picker.first)},
                                          {QStringLiteral("lastDay"), DatePickerState::dayText(picker.last)},
                                          {QStringLiteral("initialDay"), DatePickerState::dayText(picker.initial)},
                                          {QStringLiteral("accentColor"), m_accentColor}},
                           .kind = Navigator::Kind::Dialog};
    QCoro::Task<QVariant> picking = Navigator::instance()->push(std::move(route));
    const QVariant result = co_await picking;
    const QDate day = DatePickerState::readDay(result.toString());
    // A dialog closed without a choice yields no valid day, and the bounds and the list stay as
    // they are.
    if (!self || !day.isValid())
        co_return;
    if (fromBound)
        applyFrom(day);
    else
        applyTo(day);
}

void OrderLogsScreenState::applyFrom(const QDate& day)
{
    setShowKeyboard(false);
    m_dates.pickFrom(day);
    emit filtersChanged();
    fireAndForget(load());
}

void OrderLogsScreenState::applyTo(const QDate& day)
{
    setShowKeyboard(false);
    m_dates.pickTo(day);
    emit filtersChanged();
    fireAndForget(load());
}

void OrderLogsScreenState::openKeyboard()
{
    setShowKeyboard(true);
}

void OrderLogsScreenState::hideKeyboard()
{
    setShowKeyboard(false);
}

void OrderLogsScreenState::setShowKeyboard(bool shown)
{
    // Callers may hide the keyboard without checking whether it is open; the signal goes out only
    // on a real change.
    if (m_showKeyboard == shown)
        return;
    m_showKeyboard = shown;
    emit showKeyboardChanged();
}

void OrderLogsScreenState::applySearch()
{
    // Typed text becomes a filter only here. " 57 " is applied as "57", and blanks alone give an
    // empty number, which buildParams() leaves out.
    m_orderNumber = m_searchController->text().trimmed();
    setShowKeyboard(false);
    emit filtersChanged();
    fireAndForget(load());
}

void OrderLogsScreenState::clearSearch()
{
    m_searchController->clear();
    m_orderNumber.clear();
    emit filtersChanged();
    fireAndForget(load());
}

void OrderLogsScreenState::chooseKiosk(const QString& kioskId)
{
    setShowKeyboard(false);
    m_kioskId = kioskId;
    emit filtersChanged();
    fireAndForget(load());
}

void OrderLogsScreenState::viewOrder(int index)
{
    // The index comes from the view, and a reload may have emptied the list in the meantime.
    if (index < 0 || index >= m_orders.size())
        return;
    pushRoute({.source = viewUrl(QStringLiteral("features/backoffice/OrderDetailScreen.qml")),
               .properties = {{QStringLiteral("order"), QVariant::fromValue(m_orders[index])},
                              {QStringLiteral("accentColor"), m_accentColor}}});
}

void OrderLogsScreenState::printOrder(int index)
{
    if (index >= 0 && index < m_orders.size())
        fireAndForget(reprint(m_orders[index]));
}

// The record is taken by value because the print runs on after the caller has returned, while a
// reload may replace m_orders.
QCoro::Task<> OrderLogsScreenState::reprint(OrderLogRecord record)
{
    std::function<QCoro::Task<>()> job = [record]() { return printOrderLog(record); };
    QCoro::Task<> printing = runWithPrintLoader(this, job);
    co_await printing;
}
