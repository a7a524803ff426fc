/*
 * Answers the control panel's reports, daily summary and item requests from data the backend keeps
 * in memory. The constructor registers one route per handler, and each handler asks the
 * authorisation callback before doing anything else. The two report handlers rebuild the full sale
 * list on every request and fold it into running figures, so nothing is cached between calls. Item
 * writes change the shop's product in place and note the same values by item id, which is what
 * gets saved and replayed later. The store, configuration and order lists are held by reference
 * and must outlive this object.
 */
#include "fake_back_office.h"

#include "backend_envelope.h"
#include "fake_http_server.h"
#include "fake_menu.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <map>

using Json = nlohmann::ordered_json;

namespace {

// This one list decides which prices staff may send, which the item list copies and which the menu
// strips, so a key added here takes effect in all three.
constexpr const char* kPriceKeys[] = {"kiosk_takeaway_price", "kiosk_dine_in_price", "kiosk_delivery_price",
                                      "kiosk_strike_price", "zelmo_price", "meal_takeaway_price",
                                      "meal_dine_in_price"};

// The message goes out twice: as the reply's own message and as the single entry in the list under
// the field's key.
FakeHttpReply invalidField(const char* key, const QString& message)
{
    return BackendEnvelope::failure(422, message, {{key, Json::array({message.toStdString()})}});
}

// Missing, non-numeric or out-of-range text such as "12abc" gives the fallback, but "0" and
// negative numbers come through, so callers clamp the result themselves.
int intParam(const FakeHttpRequest& request, QStringView key, int fallback)
{
    bool ok = false;
    const int value = request.queryValue(key).value_or(QString()).toInt(&ok);
    return ok ? value : fallback;
}

// Missing or malformed text gives an invalid date: the reports take that as no limit, the daily
// summary refuses it.
QDate dateParam(const FakeHttpRequest& request, QStringView key)
{
    return QDate::fromString(request.queryValue(key).value_or(QString()), Qt::ISODate);
}

// A missing, null or numeric field becomes an empty string. The value passed in must be a JSON
// object, because value() throws on any other type.
std::string stringField(const Json& object, const char* key)
{
    const Json value = object.value(key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Rounds to the nearest cent and removes the residue of adding doubles: 0.1 + 0.2 is slightly
// above 0.3 and comes out as 0.3.
double round2(double amount)
{
    return std::round(amount * 100) / 100;
}

// One kiosk's or one day's figures as the reports carry them.
struct Figures
{
    int orders = 0;
    double cash = 0;
    double card = 0;

    void add(double total, bool cash)
    {
        // The parameter hides the member of the same name, hence this->cash. The conditional
        // yields the chosen field itself, so += writes into it.
        ++orders;
        (cash ? this->cash : card) += total;
    }
    // Rounding happens only here, on the full sums. The total is rounded from the unrounded parts
    // and can differ from the sum of the two shown: 0.004 cash and 0.004 card give 0, 0 and 0.01.
    Json json() const
    {
        return {{"total_orders", orders},
                {"cash_amount", round2(cash)},
                {"card_amount", round2(card)},
                {"total_amount", round2(cash + card)}};
    }
};

// The back office's view of a product: its identity, category, availability and the kiosk prices,
// which start from the product's own price until staff set them.
Json itemView(const Json& product, const Json& categories)
{
    // The category stays null when no entry has the product's category id; if several do, the last
    // one gives the name.
    const QString categoryId = FakeMenu::idText(product.value("category_id", Json()));
    Json category;
    for (const Json& entry : categories) {
        if (FakeMenu::idText(entry.value("id", Json())) == categoryId)
            category = entry.value("name", Json());
    }
    // The product must have an "id", since reading a missing key from a const JSON object is
    // undefined; the other fields have defaults.
    Json item = {{"id", product["id"]},
                 {"name", product.value("name", Json())},
                 {"category", category},
                 {"status", product.value("status", Json(1))},
                 {"image", product.value("image", Json())}};
    const Json price = product.value("price", Json());
    for (const char* key : kPriceKeys) {
        if (product.contains(key))
            item[key] = product[key];
    }
    // Only takeaway and dine-in fall back to the product's price. A product with price 5 and no
    // kiosk prices shows 5 for both and has no delivery key at all.
    if (!product.contains("kiosk_takeaway_price"))
        item["kiosk_takeaway_price"] = price;
    if (!product.contains("kiosk_dine_in_price"))
        item["kiosk_dine_in_price"] = price;
    if (!product.contains("kiosk_strike_price") && product.contains("strike_price"))
        item["kiosk_strike_price"] = product["strike_price"];
    return item;
}

}  // namespace

namespace fake_items {

bool onSale(const Json& product)
{
    // A product without a status is on sale, while an explicit null is not. The three comparisons
    // are needed because JSON values of different kinds, such as 1 and true, never compare equal.
    const Json status = product.value("status", Json(1));
    return status == 1 || status == true || status == "1";
}

Json servedForMenu(const Json& product, int orderType)
{
    // Works on a copy, so the store keeps the staff prices that are erased below.
    Json served = product;
    // Any order type other than 2 or 3 uses the takeaway price.
    const char* key = orderType == 2 ? "kiosk_dine_in_price" : orderType == 3 ? "kiosk_delivery_price" : "kiosk_takeaway_price";
    // An unset, null or zero kiosk price leaves the item's own price standing: with price 5 and a
    // takeaway price of 4.5, takeaway serves 4.5 and dine-in without a price serves 5.
    const Json price = product.value(key, Json());
    if (price.is_number() && price.get<double>() > 0)
        served["price"] = price;
    // The back office's own keys; "meal_takeaway_price" is the menu's too and stays.
    for (const char* priceKey : kPriceKeys) {
        // Wrapping the key in a string_view compares the text; comparing the bare pointers would
        // not.
        if (std::string_view(priceKey) != "meal_takeaway_price")
            served.erase(priceKey);
    }
    return served;
}

}  // namespace fake_items

FakeBackOffice::FakeBackOffice(FakeHttpServer& server, DemoStore& store, const Json& config,
                               const QList<Json>& placedOrders, const QList<QDate>& placedDays, Authorised authorised)
    : m_store(store), m_config(config), m_placedOrders(placedOrders), m_placedDays(placedDays),
      m_authorised(std::move(authorised))
{
    const auto path = [](const char* endpoint) { return QStringLiteral("/kiosk/api/web/v1/") + QLatin1String(endpoint); };
    // The handlers capture this, so the object must stay alive and at the same address while the
    // server can call them.
    server.route("GET", path("control-panel/reports"), [this](const auto& request) { return reports(request); });
    server.route("GET", path("control-panel/daily-summary"), [this](const auto& request) { return dailySummary(request); });
    server.route("GET", path("control-panel/items"), [this](const auto& request) { return items(request); });
    server.route("POST", path("control-panel/item-toggle"), [this](const auto& request) { return toggleItem(request); });
    server.route("POST", path("control-panel/item-price"), [this](const auto& request) { return updatePrice(request); });
}

Json FakeBackOffice::savedState() const
{
    return {{"item_edits", m_itemEdits}};
}

void FakeBackOffice::restoreState(const Json& state)
{
    // Throws if "item_edits" is missing, before any state has changed.
    m_itemEdits = state.at("item_edits");
    for (const auto& [id, edits] : m_itemEdits.items()) {
        // Edits for an item the shop no longer has are skipped here but stay in the saved state.
        // update() overwrites only the keys that were edited and leaves the product's other fields
        // alone.
        if (Json* item = product(Json(id)))
            item->update(edits);
    }
}

void FakeBackOffice::addOrder(const QDate& day, int kioskId, const QString& kioskName, double total,
                              const QString& paymentMethod)
{
    // Lower-casing first makes "COD" and "Cash" count as cash too.
    const QString method = paymentMethod.toLower();
    m_otherSales.append({day, kioskId, kioskName, total, method == "cod" || method == "cash"});
}

// The kiosk's own orders are of the day they were placed, sold at the configured kiosk; payment
// method 1 is cash.
QList<FakeBackOffice::Sale> FakeBackOffice::sales() const
{
    QList<Sale> all = m_otherSales;
    const Json kiosk = m_config.value("kiosk", Json::object());
    // An id that is missing or not an integer counts as kiosk 0.
    const int kioskId = kiosk.value("id", Json(0)).is_number_integer() ? kiosk["id"].get<int>() : 0;
    const QString kioskName = QString::fromStdString(stringField(kiosk, "name"));
    // Orders and days are matched by position, so both lists must grow together; an order without
    // a day counts as today's.
    for (qsizetype i = 0; i < m_placedOrders.size(); ++i) {
        const Json total = m_placedOrders[i].value("total", Json());
        const Json method = m_placedOrders[i].value("payment_method", Json());
        const bool cash = method == 1 || method == "cod" || method == "cash";
        // An order without a numeric total still counts as an order, with an amount of 0.
        all.append({m_placedDays.value(i, QDate::currentDate()), kioskId, kioskName,
                    total.is_number() ? total.get<double>() : 0.0, cash});
    }
    return all;
}

// The branch's kiosks: the configured one first, then every other that sold, by id.
Json FakeBackOffice::kiosks() const
{
    // emplace keeps the first name seen for an id. Added orders come first in sales(), so their
    // name wins over a later one.
    std::map<int, QString> named;
    for (const Sale& sale : sales())
        named.emplace(sale.kioskId, sale.kioskName);
    const Json kiosk = m_config.value("kiosk", Json::object());
    Json list = Json::array({{{"id", kiosk.value("id", Json())}, {"name", kiosk.value("name", Json())}}});
    for (const auto& [id, name] : named) {
        // The configured kiosk already heads the list, even with no sales, and must not appear
        // twice.
        if (Json(id) != kiosk.value("id", Json()))
            list.push_back({{"id", id}, {"name", name.toStdString()}});
    }
    return list;
}

Json FakeBackOffice::shopFields() const
{
    const Json branch = m_config.value("branch", Json::object());
    const Json vendor = m_config.value("vendor", Json::object());
    return {{"vendor_name", stringField(vendor, "name")},
            {"branch_name", stringField(branch, "name")},
            {"branch_address", stringField(branch, "address")},
            {"branch_phone", stringField(branch, "phone")},
            {"branch_email", stringField(branch, "email")}};
}

// One record per day with sales, newest first, within the dates and for the kiosk asked for.
FakeHttpReply FakeBackOffice::reports(const FakeHttpRequest& request) const
{
    if (!m_authorised(request))
        return BackendEnvelope::unauthenticated();
    // A missing limit gives 20, 0 gives 1 and 500 gives 100, so the paging below can rely on at
    // least one record per page.
    const int limit = std::clamp(intParam(request, u"limit", 20), 1, 100);
    const int page = std::max(1, intParam(request, u"page", 1));
    const QDate from = dateParam(request, u"from_date");
    const QDate to = dateParam(request, u"to_date");
    // Compared as text with the sale's id, so "07" does not match kiosk 7.
    const std::optional<QString> kioskId = request.queryValue(u"kiosk_id");

    // The map keeps days in ascending order, which the backwards walk below depends on.
    QMap<QDate, Figures> days;
    Figures all;
    for (const Sale& sale : sales()) {
        if ((from.isValid() && sale.day < from) || (to.isValid() && sale.day > to) ||
            (kioskId && *kioskId != QString::number(sale.kioskId)))
            continue;
        days[sale.day].add(sale.total, sale.cash);
        // Counts every matching sale, so the summary covers all pages and not just the one
        // returned.
        all.add(sale.total, sale.cash);
    }

    Json records = Json::array();
    const QList<QDate> newestFirst(days.keyBegin(), days.keyEnd());
    const qsizetype first = qsizetype(page - 1) * limit;
    // Walks back from the newest day. With 5 days, limit 2 and page 2, first is 2 and the indexes
    // are 2 and 1, the third and fourth newest. A page past the end starts below 0 and returns no
    // records.
    for (qsizetype index = newestFirst.size() - 1 - first; index >= 0 && index > newestFirst.size() - 1 - first - limit; --index) {
        const QDate day = newestFirst[index];
        Json record = {{"order_date", day.toString(Qt::ISODate).toStdString()}};
        record.update(shopFields());
        record.update(days[day].json());
        records.push_back(record);
    }
    Json summary = all.json();
    // The summary carries amounts only; the order count stays in the daily records.
    summary.erase("total_orders");
    return BackendEnvelope::success({{"records", records},
                                     {"has_more", first + limit < newestFirst.size()},
                                     {"summary", summary},
                                     {"kiosks", kiosks()}});
}

FakeHttpReply FakeBackOffice::dailySummary(const FakeHttpRequest& request) const
{
    if (!m_authorised(request))
        return BackendEnvelope::unauthenticated();
    const QDate day = dateParam(request, u"date");
    // Unlike the reports, the summary cannot do without a date.
    if (!day.isValid())
        return invalidField("date", QStringLiteral("The date field must be a valid date."));
    const std::optional<QString> kioskId = request.queryValue(u"kiosk_id");

    // Rows come out by ascending kiosk id, and a kiosk without sales that day has no row. A day
    // with no sales gives an empty list and zero totals.
    std::map<int, std::pair<QString, Figures>> perKiosk;
    Figures all;
    for (const Sale& sale : sales()) {
        if (sale.day != day || (kioskId && *kioskId != QString::number(sale.kioskId)))
            continue;
        // The first sale of a kiosk creates its entry with zero figures; the name is overwritten
        // each time, so the last sale's name is shown.
        auto& [name, figures] = perKiosk[sale.kioskId];
        name = sale.kioskName;
        figures.add(sale.total, sale.cash);
        all.add(sale.total, sale.cash);
    }
    Json rows = Json::array();
    for (const auto& [id, entry] : perKiosk) {
        Json row = {{"kiosk_id", id}, {"kiosk_name", entry.first.toStdString()}};
        row.update(entry.second.json());
        rows.push_back(row);
    }
    return BackendEnvelope::success({{"kiosks", rows}, {"totals", all.json()}});
}

FakeHttpReply FakeBackOffice::items(const FakeHttpRequest& request) const
{
    if (!m_authorised(request))
        return BackendEnvelope::unauthenticated();
    const int limit = std::clamp(intParam(request, u"limit", 30), 1, 100);
    const int page = std::max(1, intParam(request, u"page", 1));
    const QString search = request.queryValue(u"search").value_or(QString()).trimmed();
    const std::optional<QString> status = request.queryValue(u"status");

    Json matching = Json::array();
    for (const Json& product : m_store.products) {
        const QString name = QString::fromStdString(stringField(product, "name"));
        if (!search.isEmpty() && !name.contains(search, Qt::CaseInsensitive))
            continue;
        // Without a status both kinds are listed; "1" selects items on sale and any other value
        // those switched off.
        if (status && (*status == "1") != fake_items::onSale(product))
            continue;
        matching.push_back(itemView(product, m_store.categories));
    }
    // Both ends are held within the list so the iterators stay valid. With 45 matches and limit
    // 30, page 2 covers 30 to 45 and has no more; page 3 would start at 60, is held at 45 and
    // returns an empty array.
    const qsizetype first = std::min<qsizetype>(qsizetype(page - 1) * limit, qsizetype(matching.size()));
    const qsizetype end = std::min<qsizetype>(first + limit, qsizetype(matching.size()));
    return BackendEnvelope::success(
        {{"items", Json(matching.begin() + first, matching.begin() + end)}, {"has_more", end < qsizetype(matching.size())}});
}

// Returns a pointer into the store, so writes through it reach the menu; do not keep it across a
// change to the product list. An id that is neither an integer nor a string finds nothing, which
// turns a missing "item_id" into a 404.
Json* FakeBackOffice::product(const Json& id)
{
    if (!id.is_number_integer() && !id.is_string())
        return nullptr;
    const QString wanted = FakeMenu::idText(id);
    for (Json& product : m_store.products) {
        if (FakeMenu::idText(product.value("id", Json())) == wanted)
            return &product;
    }
    return nullptr;
}

FakeHttpReply FakeBackOffice::toggleItem(const FakeHttpRequest& request)
{
    if (!m_authorised(request))
        return BackendEnvelope::unauthenticated();
    // A body that is not an object is treated as empty, as value() would throw on it.
    const Json body = request.json.is_object() ? request.json : Json::object();
    Json* item = product(body.value("item_id", Json()));
    if (!item)
        return BackendEnvelope::failure(404, "Item not found.");
    const Json enabled = body.value("enabled", Json());
    // Only a JSON true or false passes; 1 or "true" is refused.
    if (!enabled.is_boolean())
        return invalidField("enabled", QStringLiteral("The enabled field must be true or false."));
    (*item)["status"] = enabled.get<bool>() ? 1 : 0;
    // Indexing creates the item's entry on its first edit and keeps prices noted there earlier.
    m_itemEdits[FakeMenu::idText((*item)["id"]).toStdString()]["status"] = (*item)["status"];
    return BackendEnvelope::success({{"id", (*item)["id"]}, {"status", (*item)["status"]}}, "Item status updated.");
}

// Prices are numbers of at least 0 with at most two decimals; the kiosk takeaway and dine-in
// prices must be above 0. A key left out keeps the item's price.
FakeHttpReply FakeBackOffice::updatePrice(const FakeHttpRequest& request)
{
    if (!m_authorised(request))
        return BackendEnvelope::unauthenticated();
    const Json body = request.json.is_object() ? request.json : Json::object();
    Json* item = product(body.value("item_id", Json()));
    if (!item)
        return BackendEnvelope::failure(404, "Item not found.");
    // Every price is checked before any is written, so a refused request leaves the item and the
    // saved edits unchanged.
    for (const char* key : kPriceKeys) {
        if (!body.contains(key))
            continue;
        const Json& value = body[key];
        const bool required = std::string_view(key) == "kiosk_takeaway_price" || std::string_view(key) == "kiosk_dine_in_price";
        const QString label = QString::fromLatin1(key).replace(u'_', u' ');
        if (!value.is_number() || value.get<double>() < 0 || (required && value.get<double>() <= 0))
            return invalidField(key, QStringLiteral("The %1 must be a price above 0.").arg(label));
        // The tolerance absorbs binary rounding: 4.35 * 100 comes out just below 435 and passes,
        // while 4.355 is half a cent off and is refused.
        if (std::abs(value.get<double>() * 100 - std::round(value.get<double>() * 100)) > 1e-6)
            return invalidField(key, QStringLiteral("The %1 may have at most 2 decimals.").arg(label));
    }
    Json stored = Json::object();
    // ordered_json stores its members in a vector, so adding another item's entry would invalidate
    // this reference. The loop only adds keys inside this entry.
    Json& edits = m_itemEdits[FakeMenu::idText((*item)["id"]).toStdString()];
    for (const char* key : kPriceKeys) {
        if (body.contains(key))
            edits[key] = (*item)[key] = body[key];
        // The reply lists every price key the item now has, including those the request left out.
        if (item->contains(key))
            stored[key] = (*item)[key];
    }
    return BackendEnvelope::success(stored, "Price updated.");
}
