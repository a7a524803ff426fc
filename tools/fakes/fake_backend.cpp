/*
 * Answers the kiosk's web requests from state held in memory. The constructor binds each path to a
 * handler, and the handlers share the token table, the order lists and a working copy of the
 * shop's configuration. A device is enrolled first, by activation, and gets a bearer token; apart
 * from activation, auto-login and pictures, the handlers here refuse a request whose token is not
 * in the table. Each handler makes its checks before it changes anything, so a refused request
 * leaves the stored state as it was. The setters change the same state the handlers read, so they
 * count from the next request on, and the lasting part of it can be written out as JSON and read
 * back.
 */
#include "fake_backend.h"

#include "backend_envelope.h"
#include "fake_app_update.h"
#include "fake_coupons.h"
#include "fake_kiosk_deactivation.h"
#include "fake_menu.h"
#include "fake_back_office_orders.h"
#include "json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

const QString kApiBase = QStringLiteral("/kiosk/api/web/v1/");
// Relative media paths resolve against the web base "/kiosk".
const QString kStoragePath = QStringLiteral("/kiosk/storage/");
// The demo's staff PINs per role.
constexpr QStringView kAdminPin = u"1234";
constexpr QStringView kStaffPin = u"5678";

FakeHttpReply inactive()
{
    // The flag goes into the error details, so the kiosk can tell this 403 from others without
    // reading the message.
    return BackendEnvelope::failure(403, "This kiosk is currently inactive.", {{"kiosk_inactive", true}});
}

// A required text field of a JSON body, trimmed; empty when it is absent or not text.
QString bodyText(const FakeHttpRequest& request, const char* key)
{
    // The type is tested before get, which would throw on a number or an object; a body that is no
    // JSON object counts as lacking the field.
    if (!request.json.is_object() || !request.json.value(key, Json()).is_string())
        return {};
    return QString::fromStdString(request.json[key].get<std::string>()).trimmed();
}

// The 422 carries the sentence twice, as the message and in a list under the field's key. The
// label "order type" gives "The order type field is required."
FakeHttpReply missingField(const char* key, const QString& label)
{
    const QString message = QStringLiteral("The %1 field is required.").arg(label);
    return BackendEnvelope::failure(422, message, {{key, Json::array({message.toStdString()})}});
}

// The answer for the first of the keys the body lacks, as the backend's "required" rule sees it:
// absent, null, empty text or an empty list. None when all are there.
std::optional<FakeHttpReply> missingOf(const FakeHttpRequest& request, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        // A body that is no object yields null for each key, so the first key of the list is the
        // one reported. The order of the keys therefore decides the message when several are
        // missing.
        const Json value = request.json.is_object() ? request.json.value(key, Json()) : Json();
        const bool emptyText = value.is_string() && value.get_ref<const std::string&>().empty();
        // Zero, false and text of blanks alone count as present, so an order with a total of 0
        // passes. The label is the key with spaces for underscores: "payment_method" becomes
        // "payment method".
        if (value.is_null() || emptyText || (value.is_array() && value.empty()))
            return missingField(key, QString::fromLatin1(key).replace(u'_', u' '));
    }
    return std::nullopt;
}

Json jsonList(const QList<Json>& values)
{
    // Starting from array() makes an empty list come out as [] and not as null, which restoreState
    // would refuse for the order logs and the orders.
    Json list = Json::array();
    for (const Json& value : values)
        list.push_back(value);
    return list;
}

}  // namespace

// m_config starts as a copy of m_store.config, which relies on m_store being declared before
// m_config in the class. Later edits touch the copy, so store() still shows the shop as it was
// loaded.
FakeBackend::FakeBackend(DemoStore store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_config(m_store.config)
{
    m_server.route("POST", apiPath("kiosk/activate"), [this](const auto& request) { return activateKiosk(request); });
    m_server.route("GET", apiPath("kiosk/config"), [this](const auto& request) { return kioskConfig(request); });
    m_server.route("POST", apiPath("kiosk/auto-login"), [this](const auto& request) { return autoLogin(request); });
    m_server.route("GET", apiPath("menu/category-items"), [this](const auto& request) { return categoryItems(request); });
    m_server.route("GET", apiPath("menu/search"), [this](const auto& request) { return search(request); });
    m_server.route("POST", apiPath("kiosk/update-version"), [this](const auto& request) { return updateVersion(request); });
    m_server.route("POST", apiPath("menu/check-availability"), [this](const auto& request) { return checkAvailability(request); });
    m_server.route("POST", apiPath("menu/verify-coupon"), [this](const auto& request) { return verifyCoupon(request); });
    m_server.route("POST", apiPath("kiosk/report-error"), [this](const auto& request) { return reportError(request); });
    m_server.route("POST", apiPath("kiosk/update-payment-status"), [this](const auto& request) { return updatePaymentStatus(request); });
    m_server.route("POST", apiPath("guest/register"), [this](const auto& request) { return registerGuest(request); });
    m_server.route("POST", apiPath("control-panel/auth"), [this](const auto& request) { return controlPanelAuth(request); });
    m_server.route("POST", apiPath("kiosk/create-order-log"), [this](const auto& request) { return createOrderLog(request); });
    // The path ends in a slash because the log's id follows it; the handler cuts the id out of the
    // request's path.
    m_server.route("PUT", apiPath("kiosk/update-order-log/"), [this](const auto& request) { return updateOrderLog(request); });
    m_server.route("POST", apiPath("kiosk/place-order"), [this](const auto& request) { return placeOrder(request); });
    m_server.route("POST", apiPath("kiosk/teya-device-auth"), [this](const auto& request) { return teyaDeviceAuth(request); });
    m_server.route("GET", kStoragePath, [this](const auto& request) { return picture(request); });
    m_appUpdate = std::make_shared<FakeAppUpdate>(*this);
    FakeKioskDeactivation::install(*this);
    m_backOfficeOrders = new FakeBackOfficeOrders(*this);
    // The back office works on this object's own lists and configuration, and gets hasValidToken
    // as a callback, so a token that expires here is refused there too.
    m_backOffice = std::make_unique<FakeBackOffice>(m_server, m_store, m_config, m_placedOrders, m_placedDays,
                                                    [this](const auto& request) { return hasValidToken(request); });
}

FakeBackOffice& FakeBackend::backOffice()
{
    return *m_backOffice;
}

FakeAppUpdate& FakeBackend::appUpdate()
{
    return *m_appUpdate;
}

bool FakeBackend::listen(quint16 port, const QSslConfiguration& tls)
{
    return m_server.listen(port, tls);
}

FakeHttpServer& FakeBackend::server()
{
    return m_server;
}

QUrl FakeBackend::origin() const
{
    return m_server.origin();
}

// Endpoints are given without a leading slash, because the base ends in one: "kiosk/config"
// becomes "/kiosk/api/web/v1/kiosk/config".
QString FakeBackend::apiPath(const QString& endpoint)
{
    return kApiBase + endpoint;
}

const DemoStore& FakeBackend::store() const
{
    return m_store;
}

// Enrolling a device again adds no second entry but does issue one more token, and the earlier
// ones stay valid; autoLogin, in contrast, drops them.
QString FakeBackend::activate(const QString& deviceId)
{
    m_enrolledDevices.insert(deviceId);
    return issueToken(deviceId);
}

void FakeBackend::expireTokens()
{
    // The enrolments stay, and that is what lets a device log in again without the activation
    // code.
    m_deviceOfToken.clear();
}

// Of the handlers here, activation, the configuration and auto-login look at this flag. Tokens are
// kept, so a kiosk that already holds one can still read the menu and place orders.
void FakeBackend::setKioskActive(bool active)
{
    m_kioskActive = active;
}

void FakeBackend::setStoreOpen(bool open)
{
    // This changes the working configuration, so the kiosk learns of it with its next
    // configuration reply. The opening hours are optional and are not added when the shop has
    // none.
    Json& branch = m_config["branch"];
    branch["is_open"] = open;
    if (branch.contains("shop_opening_hours")) {
        for (Json& hours : branch["shop_opening_hours"])
            hours["status"] = open;
    }
}

// A seed of 0 is a seed like any other; only an absent one turns the mode off. Each call with a
// seed starts a new HostileReplies, so the summary starts over as well.
void FakeBackend::setHostile(std::optional<quint32> seed)
{
    m_hostile = seed ? std::make_shared<HostileReplies>(*seed) : nullptr;
    if (!m_hostile) {
        m_server.setRewrite({});
        return;
    }
    // The rewrite holds its own share of the object, so it stays alive for the server even after
    // m_hostile points elsewhere, and hostileSummary reads the very object that changes the
    // replies.
    m_server.setRewrite([hostile = m_hostile](const FakeHttpRequest& request, FakeHttpReply reply) {
        return hostile->rewrite(request, std::move(reply));
    });
}

QString FakeBackend::hostileSummary() const
{
    return m_hostile ? m_hostile->summary() : QString();
}

bool FakeBackend::acceptsToken(const QString& token) const
{
    return m_deviceOfToken.contains(token);
}

// The edit works on the live object, not on a copy. It has to leave an object behind, since
// configData merges its keys into a reply.
void FakeBackend::editConfig(const std::function<void(Json&)>& edit)
{
    edit(m_config);
}

Json FakeBackend::config() const
{
    return m_config;
}

void FakeBackend::failNext(const QString& endpoint, int status, const QString& message, int times)
{
    m_server.injectFault(apiPath(endpoint), FakeFault::answer(BackendEnvelope::failure(status, message)), times);
}

void FakeBackend::setProductAvailable(int productId, bool available)
{
    if (available)
        m_unavailableProducts.remove(productId);
    else
        m_unavailableProducts.insert(productId);
}

QList<FakeHttpRequest> FakeBackend::requestsTo(const QString& endpoint) const
{
    QList<FakeHttpRequest> requests;
    for (const FakeHttpRequest& request : m_server.journal()) {
        // The whole path must match. Updates of an order log carry the id in the path, so they are
        // found with "kiosk/update-order-log/7" and not with the part before the id.
        if (request.path == apiPath(endpoint))
            requests.append(request);
    }
    return requests;
}

// The reports come out of the server's journal, because the handler for them keeps nothing itself.
QList<Json> FakeBackend::errorReports(const QString& type) const
{
    QList<Json> reports;
    for (const FakeHttpRequest& request : requestsTo(QStringLiteral("kiosk/report-error"))) {
        if (request.json.is_object() && request.json.value("error_type", "") == type.toStdString())
            reports << request.json;
    }
    return reports;
}

void FakeBackend::setOrderNumberStart(int first)
{
    m_nextOrderNumber = first;
}

void FakeBackend::omitOrderNumber(bool omit)
{
    m_omitOrderNumber = omit;
}

void FakeBackend::orderNumberAsNumber(bool asNumber)
{
    m_orderNumberAsNumber = asNumber;
}

QList<Json> FakeBackend::placedOrders() const
{
    return m_placedOrders;
}

// The switches that script a test, such as unavailable products, hostile replies or left-out order
// numbers, are not part of the state; restoring leaves them as they are.
Json FakeBackend::savedState() const
{
    // A QSet has no fixed order, so the devices are sorted to give the same list for the same
    // enrolments.
    QStringList devices(m_enrolledDevices.begin(), m_enrolledDevices.end());
    devices.sort();
    Json enrolled = Json::array();
    for (const QString& device : devices)
        enrolled.push_back(device.toStdString());
    Json tokens = Json::object();
    for (auto token = m_deviceOfToken.cbegin(); token != m_deviceOfToken.cend(); ++token)
        tokens[token.key().toStdString()] = token.value().toStdString();
    Json placedDays = Json::array();
    for (const QDate& day : m_placedDays)
        placedDays.push_back(day.toString(Qt::ISODate).toStdString());
    return {{"enrolled_devices", enrolled},
            {"tokens", tokens},
            {"kiosk_active", m_kioskActive},
            {"guest_count", m_guestCount},
            {"order_logs", jsonList(m_orderLogs)},
            {"placed_orders", jsonList(m_placedOrders)},
            {"placed_days", placedDays},
            {"next_order_number", m_nextOrderNumber},
            {"back_office_orders", m_backOfficeOrders->savedState()},
            {"back_office", m_backOffice->savedState()}};
}

// The values are read into locals first, and at() throws on a missing key. The fields of this
// class are assigned only after both back office parts have taken their state, so an exception
// before that leaves these fields untouched.
void FakeBackend::restoreState(const Json& state)
{
    const auto text = [](const Json& value) { return QString::fromStdString(value.get<std::string>()); };
    QSet<QString> enrolled;
    for (const Json& device : state.at("enrolled_devices"))
        enrolled.insert(text(device));
    QHash<QString, QString> tokens;
    for (const auto& [token, device] : state.at("tokens").items())
        tokens.insert(QString::fromStdString(token), text(device));
    const Json& logs = state.at("order_logs");
    const Json& orders = state.at("placed_orders");
    QList<QDate> days;
    for (const Json& day : state.at("placed_days"))
        days.append(QDate::fromString(text(day), Qt::ISODate));
    // Iterating a JSON object or a single value would also work and pass for a list, hence the
    // type checks. Orders and days are matched by index, so 3 orders with 2 days are refused.
    if (!logs.is_array() || !orders.is_array() || days.size() != qsizetype(orders.size()))
        throw std::invalid_argument("the order logs and the orders are lists, with a day for each order");
    const bool active = state.at("kiosk_active").get<bool>();
    const int guests = state.at("guest_count").get<int>();
    const int nextNumber = state.at("next_order_number").get<int>();
    // These two calls can still refuse the state, so they come before the assignments below.
    m_backOfficeOrders->restoreState(state.at("back_office_orders"));
    m_backOffice->restoreState(state.at("back_office"));
    m_enrolledDevices = enrolled;
    m_deviceOfToken = tokens;
    m_kioskActive = active;
    m_guestCount = guests;
    m_orderLogs = QList<Json>(logs.begin(), logs.end());
    m_placedOrders = QList<Json>(orders.begin(), orders.end());
    m_placedDays = days;
    // Numbering goes on where the saved run stopped, so a restart does not hand out an order
    // number again.
    m_nextOrderNumber = nextNumber;
}

// Ids count from 1 and the list from 0: with two logs, ids 1 and 2 give entries 0 and 1, while 0,
// 3 and negative ids give null. Handlers use that null as their test for an unknown log.
Json FakeBackend::orderLog(int id) const
{
    return id >= 1 && id <= m_orderLogs.size() ? m_orderLogs[id - 1] : Json();
}

int FakeBackend::orderLogCount() const
{
    return int(m_orderLogs.size());
}

FakeHttpReply FakeBackend::activateKiosk(const FakeHttpRequest& request)
{
    const QString code = bodyText(request, "activation_code");
    const QString deviceId = bodyText(request, "device_id");
    if (code.isEmpty())
        return missingField("activation_code", "activation code");
    if (deviceId.isEmpty())
        return missingField("device_id", "device id");
    // The code is compared before the active flag, so a wrong code gets the same 422 whether or
    // not the kiosk is active.
    if (code != m_store.activationCode)
        return BackendEnvelope::failure(422, "Invalid activation code.");
    if (!m_kioskActive)
        return inactive();
    // The device is enrolled only here, after the last check, so an inactive kiosk's attempt
    // leaves no enrolment behind.
    return BackendEnvelope::success(configData(activate(deviceId)), "Kiosk activated successfully.");
}

FakeHttpReply FakeBackend::kioskConfig(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (!m_kioskActive)
        return inactive();
    // The caller gets back the token it sent; no new one is issued. The empty fallback is not
    // reached, since hasValidToken has already required a token.
    return BackendEnvelope::success(configData(QString::fromLatin1(request.bearerToken().value_or(QByteArray()))));
}

FakeHttpReply FakeBackend::autoLogin(const FakeHttpRequest& request)
{
    const QString deviceId = bodyText(request, "device_id");
    if (deviceId.isEmpty())
        return missingField("device_id", "device id");
    // Enrolment is the only proof asked for here, as the kiosk may come with an expired token or
    // none. The 404 tells it that it has to be activated first.
    if (!m_enrolledDevices.contains(deviceId))
        return BackendEnvelope::failure(404, "No kiosk is registered for this device.");
    if (!m_kioskActive)
        return inactive();
    // A new login ends the device's earlier tokens.
    m_deviceOfToken.removeIf([&deviceId](QHash<QString, QString>::iterator entry) { return entry.value() == deviceId; });
    return BackendEnvelope::success(configData(issueToken(deviceId)));
}

FakeHttpReply FakeBackend::categoryItems(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();

    const std::optional<QString> orderType = request.queryValue(u"order_type");
    if (!orderType || orderType->isEmpty())
        return missingField("order_type", "order type");
    // The text is compared exactly, so "01" or " 1" is refused, and the toInt below cannot fail.
    if (*orderType != "1" && *orderType != "2" && *orderType != "3")
        return BackendEnvelope::failure(422, "The selected order type is invalid.");

    FakeMenu::PageQuery query;
    query.orderType = orderType->toInt();
    // An empty category_id is treated like an absent one and leaves the query's category unset.
    if (const auto category = request.queryValue(u"category_id"); category && !category->isEmpty())
        query.categoryId = category;
    // Like the backend's paginator: a page or size that is not a positive number falls back to the default.
    bool ok = false;
    if (const int page = request.queryValue(u"page").value_or(QString()).toInt(&ok); ok && page > 0)
        query.page = page;
    // Sizes above 100 are cut to 100: per_page=500 gives 100, 20 gives 20, and 0 or "abc" keeps
    // the default of PageQuery.
    if (const int perPage = request.queryValue(u"per_page").value_or(QString()).toInt(&ok); ok && perPage > 0)
        query.perPage = std::min(perPage, 100);

    const std::optional<Json> page = FakeMenu::categoryPage(m_store, query);
    if (!page)
        return BackendEnvelope::failure(404, "Category not found.");
    return BackendEnvelope::success(*page);
}

FakeHttpReply FakeBackend::search(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    const std::optional<QString> orderType = request.queryValue(u"order_type");
    // Unlike the category pages, an absent order type gets the same answer here as an invalid one.
    if (!orderType || (*orderType != "1" && *orderType != "2" && *orderType != "3"))
        return BackendEnvelope::failure(422, "The selected order type is invalid.");
    const QString query = request.queryValue(u"q").value_or(QString()).trimmed();
    if (query.isEmpty())
        return missingField("q", "search text");
    return BackendEnvelope::success(FakeMenu::searchResults(m_store, query, orderType->toInt()));
}

// The version is checked but not stored; a test finds it in the request itself, through
// requestsTo.
FakeHttpReply FakeBackend::updateVersion(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (bodyText(request, "app_version").isEmpty())
        return missingField("app_version", "app version");
    return BackendEnvelope::success(Json::object(), "Version updated.");
}

FakeHttpReply FakeBackend::reportError(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (bodyText(request, "error_type").isEmpty())
        return missingField("error_type", "error type");
    return BackendEnvelope::success(Json::object(), "Error reported.");
}

FakeHttpReply FakeBackend::updatePaymentStatus(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (bodyText(request, "gateway").isEmpty())
        return missingField("gateway", "gateway");
    return BackendEnvelope::success(Json::object(), "Payment status updated.");
}

// Every id the shop sells is available unless a test made it unavailable; any other id is not.
FakeHttpReply FakeBackend::checkAvailability(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (!request.json.is_object() || !request.json.value("item_ids", Json()).is_array())
        return missingField("item_ids", "item ids");
    Json answers = Json::array();
    for (const Json& id : request.json["item_ids"]) {
        // The ids are compared as JSON values, so the type counts: with product 5 on sale, the
        // number 5 is available and the text "5" is not. Each answer repeats the id as it was
        // sent, in the order of the request.
        const bool sold = std::any_of(m_store.products.begin(), m_store.products.end(), [&id](const Json& product) {
            return product.value("id", Json()) == id && fake_items::onSale(product);
        });
        // The integer test comes first because get<int> would throw on an id that is text.
        const bool madeUnavailable = id.is_number_integer() && m_unavailableProducts.contains(id.get<int>());
        answers.push_back({{"id", id}, {"is_available", sold && !madeUnavailable}});
    }
    return BackendEnvelope::success(answers);
}

FakeHttpReply FakeBackend::verifyCoupon(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    const QString code = bodyText(request, "code");
    if (code.isEmpty())
        return missingField("code", "code");
    // The current day is passed in, so the coupon check itself needs no clock.
    return FakeCoupons::verify(m_store, code, QDate::currentDate());
}

// Each registration is a new guest; the demo shop hands out no guest coupons.
FakeHttpReply FakeBackend::registerGuest(const FakeHttpRequest& request)
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (bodyText(request, "name").isEmpty())
        return missingField("name", "name");
    // The counter is raised before it is used and padded to four digits: the first guest is
    // GUEST-0001, and after GUEST-9999 comes GUEST-10000. It is part of the saved state, so
    // references are not repeated after a restart.
    const std::string guestRef = QStringLiteral("GUEST-%1").arg(++m_guestCount, 4, 10, QLatin1Char('0')).toStdString();
    return BackendEnvelope::success({{"guest_ref", guestRef}, {"coupons", Json::array()}}, "Guest registered.");
}

// A wrong PIN is refused with 401, as the real backend does; the role's permissions come from the
// configuration's kiosk object.
FakeHttpReply FakeBackend::controlPanelAuth(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    const QString role = bodyText(request, "role");
    if (role != "admin" && role != "staff")
        return BackendEnvelope::failure(422, "The selected role is invalid.");
    const QStringView expected = role == "admin" ? kAdminPin : kStaffPin;
    if (bodyText(request, "pin") != expected)
        return BackendEnvelope::failure(401, "Invalid PIN. Please try again.");
    // The permissions are read from the working configuration on each call, so editConfig changes
    // them at once. A missing kiosk object or permission entry gives an empty object.
    const Json& kiosk = m_config.value("kiosk", Json::object());
    const Json permissions = kiosk.value(role == "admin" ? "admin_permissions" : "staff_permissions", Json::object());
    return BackendEnvelope::success({{"role", role.toStdString()}, {"permissions", permissions}});
}

FakeHttpReply FakeBackend::createOrderLog(const FakeHttpRequest& request)
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (auto missing = missingOf(request, {"order_type", "total", "subtotal", "status", "items"}))
        return *missing;
    // The body is kept whole, next to an empty list for the updates to come. Logs are only
    // appended, so the new size is the new log's id and earlier ids stay valid.
    m_orderLogs.append(Json{{"created", request.json}, {"events", Json::array()}});
    return BackendEnvelope::success({{"log_id", m_orderLogs.size()}}, "Order log created.");
}

// The id is the rest of the path after "kiosk/update-order-log/".
FakeHttpReply FakeBackend::updateOrderLog(const FakeHttpRequest& request)
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    const QString id = request.path.mid(apiPath("kiosk/update-order-log/").size());
    // Only digits are accepted: "12/x", "-1" and an empty rest become id 0, which no log has. A
    // number too large for int also turns into 0, so all of these end in the 404 below.
    const bool digits = !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit(); });
    const int logId = digits ? id.toInt() : 0;
    if (orderLog(logId).is_null())
        return BackendEnvelope::failure(404, "Order log not found.");
    m_orderLogs[logId - 1]["events"].push_back(request.json);
    return BackendEnvelope::success({{"log_id", logId}}, "Order log updated.");
}

FakeHttpReply FakeBackend::placeOrder(const FakeHttpRequest& request)
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (auto missing = missingOf(request, {"order_type", "payment_method", "total", "subtotal", "items"}))
        return *missing;
    const Json& items = request.json["items"];
    // missingOf only rules out null, empty text and an empty list, so other text or an object
    // still gets this far. The test stands before the order is stored, because the item count is
    // taken from this list.
    if (!items.is_array())
        return BackendEnvelope::failure(422, "The items field must be an array.",
                                        {{"items", Json::array({"The items field must be an array."})}});

    m_placedOrders.append(request.json);
    // The day goes in together with the order: both lists share their index, and restoreState
    // refuses a state where their lengths differ.
    m_placedDays.append(QDate::currentDate());
    // The order's id is its place in the list, from 1, and is separate from the order number: by
    // default the first order has id 1 and number 1001.
    Json data = {{"order_id", m_placedOrders.size()}};
    QString orderNumber;
    // When numbers are left out, the counter does not move and the order's log gets no number
    // either; the signal then carries an empty one.
    if (!m_omitOrderNumber) {
        const int number = m_nextOrderNumber++;
        orderNumber = QString::number(number);
        // The setting changes only the JSON type in the reply, 1001 or "1001"; the log and the
        // signal have it as text in both cases.
        data["order_number"] = m_orderNumberAsNumber ? Json(number) : Json(orderNumber.toStdString());
        const Json logId = request.json.value("order_log_id", Json());
        // An id that is absent, not an integer or unknown is passed over without an error, and the
        // order is accepted all the same.
        if (logId.is_number_integer() && !orderLog(logId.get<int>()).is_null())
            m_orderLogs[logId.get<int>() - 1]["order_number"] = orderNumber.toStdString();
    }
    const Json& total = request.json["total"];
    // The order is already stored when the signal goes out, so a directly connected slot finds it
    // in placedOrders(). A total sent as text passes the checks above and is reported as 0.0.
    emit orderPlaced(orderNumber, int(items.size()), total.is_number() ? total.get<double>() : 0.0);
    return BackendEnvelope::success(data, "Order placed successfully.");
}

void FakeBackend::setTeyaDeviceAuth(TeyaDeviceAuth start)
{
    m_teyaDeviceAuth = std::move(start);
}

FakeHttpReply FakeBackend::teyaDeviceAuth(const FakeHttpRequest& request) const
{
    if (!hasValidToken(request))
        return BackendEnvelope::unauthenticated();
    if (auto missing = missingOf(request, {"client_id", "client_secret"}))
        return *missing;
    // An empty function means that no Teya is connected, which gives 502. A function that returns
    // nothing means that Teya said no, which gives 422, so the kiosk can tell an outage from bad
    // credentials.
    if (!m_teyaDeviceAuth)
        return BackendEnvelope::failure(502, "Teya could not be reached.");
    const std::optional<Json> data =
        m_teyaDeviceAuth(jsonText(request.json, "client_id"), jsonText(request.json, "client_secret"));
    if (!data)
        return BackendEnvelope::failure(422, "Teya refused the client credentials.");
    return BackendEnvelope::success(*data);
}

FakeHttpReply FakeBackend::picture(const FakeHttpRequest& request) const
{
    const FakeHttpReply notFound{404, "text/plain", "Not Found"};
    // The path comes from the network: serve nothing outside the pictures folder.
    const QString relative = request.path.mid(kStoragePath.size());
    const QStringList segments = relative.split(u'/');
    // An empty segment covers a path with nothing after the base, a leading slash and a doubled
    // one. The backslash is refused because Windows takes it as a separator, so "..\x" would pass
    // as one plain name.
    const bool plain = std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
        return segment.isEmpty() || segment == "." || segment == ".." || segment.contains(u'\\');
    });
    if (!plain)
        return notFound;

    const QDir root(m_store.picturesFolder());
    const QFileInfo info(root.filePath(relative));
    // Canonical paths have symbolic links resolved, so a link that leads out of the folder is
    // refused although its name is plain. The added slash keeps a sibling out: without it,
    // "/shop/pictures-old/a.png" would count as lying in "/shop/pictures".
    if (!info.isFile() || !info.canonicalFilePath().startsWith(root.canonicalPath() + u'/'))
        return notFound;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return notFound;
    return {200, QMimeDatabase().mimeTypeForFile(info).name().toLatin1(), file.readAll()};
}

bool FakeBackend::hasValidToken(const FakeHttpRequest& request) const
{
    const std::optional<QByteArray> token = request.bearerToken();
    // A token is valid as long as it is in the table; there is no expiry time. An absent header
    // and an unknown token are treated alike.
    return token && m_deviceOfToken.contains(QString::fromLatin1(*token));
}

QString FakeBackend::issueToken(const QString& deviceId)
{
    // Eight 32-bit values from the system's generator make 32 bytes, which toHex writes as 64
    // characters. Being plain ASCII, the token survives the Latin-1 conversion in hasValidToken
    // unchanged.
    quint32 random[8];
    QRandomGenerator::system()->fillRange(random);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    m_deviceOfToken.insert(token, deviceId);
    return token;
}

Json FakeBackend::configData(const QString& token) const
{
    Json data = {{"token", token.toStdString()}};
    // update copies the configuration's top-level keys in beside the token and would replace a key
    // of the same name, so the configuration must not have a "token" of its own.
    data.update(m_config);
    return data;
}
