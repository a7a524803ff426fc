/*
 * Serves the branch's orders, order logs and kiosks to callers with an accepted token. Orders
 * arrive through the backend's orderPlaced signal or from addOrder and are kept oldest first; a
 * list request walks them backwards, then shared helpers filter and page the result. Log contents
 * stay with the backend and are read afresh for each request, while this class keeps only the time
 * each log was created. Saving and restoring covers the orders and those times, not the kiosk
 * list, the page cap or the switch for order numbers.
 */
#include "fake_back_office_orders.h"

#include "backend_envelope.h"
#include "fake_backend.h"
#include "fake_order_logs.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;


// Gives strings without their quotes and numbers as their digits, so an id of 7 and an id of "7"
// compare equal; null becomes empty.
QString textOf(const Json& value)
{
    if (value.is_null())
        return {};
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// What a list request asks for, as the backend reads its query.
struct ListQuery {
    int page = 1;
    int limit = 20;
    QDate from;
    QDate to;
    QString orderNumber;
    std::optional<QString> kioskId;  // none: every kiosk

    // Leaves kioskId unset. Only the order list fills it in afterwards, so order logs are not
    // filtered by kiosk.
    static ListQuery read(const FakeHttpRequest& request, int pageCap)
    {
        ListQuery query;
        const auto value = [&request](const char* key) { return request.queryValue(QString::fromLatin1(key)).value_or(QString()); };
        // toInt gives 0 for missing or unreadable text, which becomes page 1.
        query.page = std::max(1, value("page").toInt());
        // An empty limit means 20, unreadable text gives 1, and the cap wins over both the default
        // and the request: with a cap of 5, a missing limit gives 5. The cap must be at least 1,
        // or std::clamp has no valid range.
        query.limit = std::clamp(value("limit").isEmpty() ? 20 : value("limit").toInt(), 1, pageCap);
        // A missing or unreadable date is invalid and leaves that side of the range open.
        query.from = QDate::fromString(value("from_date"), Qt::ISODate);
        query.to = QDate::fromString(value("to_date"), Qt::ISODate);
        query.orderNumber = value("order_number").trimmed();
        return query;
    }
};

// The calendar day of a record's "created_at" in the branch's time zone; invalid when unreadable.
QDate dayOf(const Json& record, const QTimeZone& zone)
{
    // The zone decides the day: 23:30 UTC on 30 June is already 1 July in London.
    const QDateTime moment = QDateTime::fromString(textOf(record.value("created_at", Json())), Qt::ISODateWithMs);
    return moment.isValid() ? moment.toTimeZone(zone).date() : QDate();
}

bool matches(const Json& record, const ListQuery& query, const QTimeZone& zone)
{
    if (query.from.isValid() || query.to.isValid()) {
        const QDate day = dayOf(record, zone);
        // Both ends of the range are included. A record with no readable time is dropped once
        // either date is given, but is listed when neither is.
        if (!day.isValid() || (query.from.isValid() && day < query.from) || (query.to.isValid() && day > query.to))
            return false;
    }
    if (!query.orderNumber.isEmpty()) {
        // A stored "#1042" is found by 1042. The number must match in full; part of it is not
        // enough.
        QString number = textOf(record.value("order_number", Json())).trimmed();
        if (number.startsWith(QLatin1Char('#')))
            number.remove(0, 1);
        if (number != query.orderNumber)
            return false;
    }
    if (query.kioskId && textOf(record.value("kiosk_id", Json())) != *query.kioskId)
        return false;
    return true;
}

// The page of the records (newest first) that match.
Json page(const QList<Json>& newestFirst, const ListQuery& query, const QTimeZone& zone)
{
    Json orders = Json::array();
    int skipped = 0;
    const int first = (query.page - 1) * query.limit;
    for (const Json& record : newestFirst) {
        if (!matches(record, query, zone))
            continue;
        // Only matching records are counted, so pages are cut after filtering: page 2 with limit
        // 20 passes over the first 20 matches. A page past the end returns an empty list.
        if (skipped++ < first)
            continue;
        orders.push_back(record);
        if (int(orders.size()) == query.limit)
            break;
    }
    return {{"orders", orders}};
}

// A part of the configuration ("kiosk", "branch"); empty when a test's shop has none.
Json configPart(const Json& config, const char* key)
{
    // Both checks are there because value() throws on anything but an object.
    const Json part = config.is_object() ? config.value(key, Json::object()) : Json::object();
    return part.is_object() ? part : Json::object();
}

QTimeZone branchZone(const Json& config)
{
    // A branch without a time zone is taken to be in London; an id the system does not know falls
    // back to UTC.
    const std::string id = configPart(config, "branch").value("timezone", "Europe/London");
    const QTimeZone zone(QByteArray::fromStdString(id));
    return zone.isValid() ? zone : QTimeZone::utc();
}

QString nowText()
{
    // Written in UTC with its offset mark, so dayOf can convert it to the branch's zone.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

}  // namespace

FakeBackOfficeOrders::FakeBackOfficeOrders(FakeBackend& backend) : QObject(&backend), m_backend(backend)
{
    const Json kiosk = configPart(backend.config(), "kiosk");
    // Built once from the configuration, so later changes to it do not show here; setKiosks
    // replaces the list.
    m_kiosks = Json::array({{{"id", kiosk.value("id", Json(1))}, {"name", kiosk.value("name", Json("Kiosk 1"))}},
                            {{"id", 2}, {"name", "Window Kiosk"}}});
    FakeHttpServer& server = backend.server();
    server.route("GET", FakeBackend::apiPath("control-panel/orders"), [this](const auto& request) { return orders(request); });
    server.route("GET", FakeBackend::apiPath("control-panel/order-logs"), [this](const auto& request) { return orderLogs(request); });
    server.route("GET", FakeBackend::apiPath("control-panel/branch-kiosks"),
                 [this](const auto& request) { return branchKiosks(request); });
    // The signal must come after the backend has stored the order, because the slot reads the last
    // placed order.
    connect(&backend, &FakeBackend::orderPlaced, this, &FakeBackOfficeOrders::recordPlacedOrder);
    // Heard before the backend handles it: a log created now gets the next id (a refused one leaves
    // its time to the next try).
    connect(&server, &FakeHttpServer::requestReceived, this, [this](const FakeHttpRequest& request) {
        // With 3 logs held, the time goes under id 4. insert replaces a time already there, which
        // is how a later try overwrites that of a refused one.
        if (request.method == "POST" && request.path == FakeBackend::apiPath(QStringLiteral("kiosk/create-order-log")))
            m_logTimes.insert(m_backend.orderLogCount() + 1, nowText());
    });
}

void FakeBackOfficeOrders::addOrder(Json record)
{
    // An id that is given is kept as it is and not checked against the others.
    if (!record.contains("id"))
        record["id"] = m_orders.size() + 1;
    m_orders.append({std::move(record), 0});
}

Json FakeBackOfficeOrders::savedState() const
{
    Json orders = Json::array();
    for (const PlacedOrder& order : m_orders)
        orders.push_back({{"record", order.record}, {"order_log_id", order.orderLogId}});
    Json logTimes = Json::object();
    // JSON object keys are text, so the ids are written as digits here and parsed back on restore.
    for (auto time = m_logTimes.cbegin(); time != m_logTimes.cend(); ++time)
        logTimes[std::to_string(time.key())] = time.value().toStdString();
    return {{"orders", orders}, {"order_log_times", logTimes}};
}

void FakeBackOfficeOrders::restoreState(const Json& state)
{
    // Restoring replaces what is held and does not merge. Each key savedState writes must be
    // present, since at() throws on a missing one.
    m_orders.clear();
    for (const Json& order : state.at("orders"))
        m_orders.append({order.at("record"), order.at("order_log_id").get<int>()});
    m_logTimes.clear();
    for (const auto& [id, time] : state.at("order_log_times").items())
        m_logTimes.insert(std::stoi(id), QString::fromStdString(time.get<std::string>()));
}

void FakeBackOfficeOrders::setKiosks(Json kiosks)
{
    m_kiosks = std::move(kiosks);
}

void FakeBackOfficeOrders::capPageSize(int most)
{
    // Never below 1, which keeps the clamp in ListQuery valid.
    m_pageCap = std::max(1, most);
}

void FakeBackOfficeOrders::leaveOrderNumbersOffLogs(bool leaveOff)
{
    m_numbersOffLogs = leaveOff;
}

Json FakeBackOfficeOrders::kiosks() const
{
    return m_kiosks;
}

// The order the backend has just accepted, as the list shows it, taken by the calling kiosk now.
void FakeBackOfficeOrders::recordPlacedOrder(const QString& orderNumber)
{
    const Json body = m_backend.placedOrders().last();
    const Json kiosk = configPart(m_backend.config(), "kiosk");
    const Json method = body.value("payment_method", Json());
    // Only the number 1 is cash, listed as "cod" with payment pending; any other method is listed
    // as a paid card order.
    const bool cash = method == Json(1);
    Json record = {{"id", m_orders.size() + 1},
                   {"order_number", orderNumber.toStdString()},
                   {"status", "success"},
                   {"payment_status", cash ? "pending" : "paid"},
                   {"order_status", "Pending"},
                   {"order_type", body.value("order_type", Json())},
                   {"payment_method", cash ? "cod" : "card"},
                   {"total", body.value("total", Json())},
                   {"subtotal", body.value("subtotal", Json())},
                   {"discount_amount", body.value("coupon_amount", Json(0))},
                   {"delivery_fee", 0},
                   {"customer_name", "Guest"},
                   {"created_at", nowText().toStdString()},
                   {"kiosk_id", kiosk.value("id", Json(1))},
                   {"kiosk_name", kiosk.value("name", Json())},
                   {"items", fake_order_logs::recordedItems(body.value("items", Json::array()))}};
    const Json logId = body.value("order_log_id", Json());
    // The log id is kept only if it is an integer and the backend has that log. Otherwise 0 is
    // stored, and listed() then returns the record without looking for a log.
    const bool logged = logId.is_number_integer() && !m_backend.orderLog(logId.get<int>()).is_null();
    m_orders.append({std::move(record), logged ? logId.get<int>() : 0});
}

// The order as the list shows it now: the events of its order log go on after the order went in
// ("order_placed" follows the answer), and the list carries them all, with the payment's reference.
Json FakeBackOfficeOrders::listed(const PlacedOrder& order) const
{
    // The log is merged into a copy, so the stored record stays as placed and the next request
    // picks up events added since.
    Json record = order.record;
    if (order.orderLogId == 0)
        return record;
    const Json log = fake_order_logs::record(order.orderLogId, m_backend.orderLog(order.orderLogId));
    record["transaction_log"] = log["transaction_log"];
    if (log.contains("transaction_id"))
        record["transaction_id"] = log["transaction_id"];
    return record;
}

bool FakeBackOfficeOrders::authorised(const FakeHttpRequest& request) const
{
    const std::optional<QByteArray> token = request.bearerToken();
    return token && m_backend.acceptsToken(QString::fromLatin1(*token));
}

FakeHttpReply FakeBackOfficeOrders::orders(const FakeHttpRequest& request) const
{
    if (!authorised(request))
        return BackendEnvelope::unauthenticated();
    ListQuery query = ListQuery::read(request, m_pageCap);
    const QString kioskId = request.queryValue(u"kiosk_id").value_or(QString()).trimmed();
    // A given kiosk_id wins over all_kiosks: with kiosk_id 2 and all_kiosks 1, only kiosk 2 is
    // listed. With neither, the configured kiosk is used, with the same default id of 1 that
    // recordPlacedOrder stores.
    if (!kioskId.isEmpty())
        query.kioskId = kioskId;
    else if (request.queryValue(u"all_kiosks").value_or(QString()) != QLatin1String("1"))
        query.kioskId = textOf(configPart(m_backend.config(), "kiosk").value("id", Json(1)));
    QList<Json> newestFirst;
    // The list is kept oldest first, so walking it in reverse gives the order that page() expects.
    for (auto order = m_orders.rbegin(); order != m_orders.rend(); ++order)
        newestFirst.append(listed(*order));
    return BackendEnvelope::success(page(newestFirst, query, branchZone(m_backend.config())));
}

FakeHttpReply FakeBackOfficeOrders::orderLogs(const FakeHttpRequest& request) const
{
    if (!authorised(request))
        return BackendEnvelope::unauthenticated();
    const Json kioskName = configPart(m_backend.config(), "kiosk").value("name", Json());
    QList<Json> newestFirst;
    // Log ids run from 1 to the count, so counting down gives newest first.
    for (int id = m_backend.orderLogCount(); id >= 1; --id) {
        Json record = fake_order_logs::record(id, m_backend.orderLog(id));
        // A log without a noted time gets an empty text; it is listed, but drops out once a date
        // filter is set.
        record["created_at"] = m_logTimes.value(id).toStdString();
        record["kiosk_name"] = kioskName;
        // Cleared before filtering, so with this switch on a search by order number matches no
        // log.
        if (m_numbersOffLogs)
            record["order_number"] = nullptr;
        newestFirst.append(std::move(record));
    }
    return BackendEnvelope::success(page(newestFirst, ListQuery::read(request, m_pageCap), branchZone(m_backend.config())));
}

FakeHttpReply FakeBackOfficeOrders::branchKiosks(const FakeHttpRequest& request) const
{
    if (!authorised(request))
        return BackendEnvelope::unauthenticated();
    return BackendEnvelope::success({{"kiosks", m_kiosks}});
}
