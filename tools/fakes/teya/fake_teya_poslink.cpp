/*
 * Answers POSLink calls from memory: a handler checks the bearer token with the identity fake,
 * validates the request, then replies with JSON or a problem document. A created payment request
 * carries its own copy of the timeline and moves through it in three ways: catchUp takes timed
 * steps that are due, a read takes an untimed one, and moveOn takes the next one whatever its
 * time. Nothing moves in the background, so code that depends on a status calls catchUp before
 * looking at it. A cancel either settles the request, which freezes it, or leaves it to its
 * remaining steps.
 */
#include "fake_teya_poslink.h"

#include "fake_teya_identity.h"
#include "json_text.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

const QString kStoresPath = QStringLiteral("/poslink/v1/stores");
const QString kStorePrefix = QStringLiteral("/poslink/v1/stores/");
const QString kCreatePath = QStringLiteral("/poslink/v1/payment-requests");
const QString kReadPrefix = QStringLiteral("/poslink/v1/payment-requests/");
const QString kCancelPrefix = QStringLiteral("/poslink/v2/payment-requests/");
const QString kListPath = QStringLiteral("/poslink/v2/payment-requests");

// Together with kFailedStatuses this decides when a request has ended. Matching is exact and
// case-sensitive, so a timeline status in neither list, such as "AUTHORIZED" or "CANCELLING",
// leaves the request live.
const QStringList kCapturedStatuses = {"SUCCESSFUL", "APPROVED", "COMPLETED", "CAPTURED", "SUCCESS", "ACCEPTED"};
const QStringList kFailedStatuses = {"DECLINED", "CANCELLED", "CANCELED", "FAILED", "ERROR"};
// The statuses a listing files requests under, and filters them by.
const QStringList kListedStatuses = {"NEW", "IN_PROGRESS", "SUCCESSFUL", "CANCELLING", "CANCELLED", "FAILED"};
constexpr int kDefaultPageSize = 10;
constexpr int kLargestPageSize = 100;

// POSLink answers failures as problem details.
FakeHttpReply problem(int status, const char* title, const QString& detail = {})
{
    Json body = {{"type", "about:blank"}, {"title", title}, {"status", status}};
    if (!detail.isEmpty())
        body["detail"] = detail.toStdString();
    FakeHttpReply reply = FakeHttpReply::json(status, body);
    reply.contentType = "application/problem+json";
    return reply;
}

// A terminal may carry its id under either key; "terminal_id" wins when both are filled.
QString terminalIdOf(const Json& terminal)
{
    const QString id = jsonText(terminal, "terminal_id");
    return id.isEmpty() ? jsonText(terminal, "id") : id;
}

// The encoded segments of the request's path after the prefix, each decoded on its own so that an
// id holding "/" is told apart from a deeper path.
QStringList segmentsAfter(const FakeHttpRequest& request, const QString& prefix)
{
    // Works on the raw target, because a decoded path could no longer tell "%2F" from a separator.
    // After the stores prefix, "a%2Fb/terminals?x=1" gives "a/b" and "terminals".
    const qsizetype query = request.target.indexOf('?');
    const QByteArray rawPath = query < 0 ? request.target : request.target.left(query);
    if (!rawPath.startsWith(prefix.toLatin1()))
        return {};
    QStringList segments;
    // With nothing after the prefix, split still yields one empty segment, so callers that count
    // segments see one empty id rather than none.
    for (const QByteArray& segment : rawPath.mid(prefix.size()).split('/'))
        segments << QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
    return segments;
}

bool isFinalTeyaStatus(const QString& status)
{
    return kCapturedStatuses.contains(status) || kFailedStatuses.contains(status);
}

// The status a listing shows a request in: the steps a terminal reports on its way to an outcome
// are all in progress there.
QString listedStatus(const QString& status)
{
    // Statuses the listing knows pass unchanged, "NEW" and "CANCELLING" included. Of the rest,
    // "CAPTURED" becomes "SUCCESSFUL", "DECLINED" becomes "FAILED" and "AUTHORIZED" falls through
    // to "IN_PROGRESS".
    if (kListedStatuses.contains(status))
        return status;
    if (kCapturedStatuses.contains(status))
        return QStringLiteral("SUCCESSFUL");
    // Must come before the failed check: "CANCELED" is also in kFailedStatuses and would otherwise
    // be listed as "FAILED".
    if (status == u"CANCELED")
        return QStringLiteral("CANCELLED");
    if (kFailedStatuses.contains(status))
        return QStringLiteral("FAILED");
    return QStringLiteral("IN_PROGRESS");
}

// A whole number of the query within its bounds, or the default when the query has none.
std::optional<int> boundedNumber(const FakeHttpRequest& request, QStringView key, int fallback, int least, int most)
{
    // An absent key and a bad value differ: the first gives the fallback, the second nullopt,
    // which listRequests answers with 400. Both bounds are inclusive, so a limit of 100 passes
    // while 0, 101 and "ten" do not.
    const std::optional<QString> text = request.queryValue(key);
    if (!text)
        return fallback;
    bool isNumber = false;
    const int number = text->toInt(&isNumber);
    if (!isNumber || number < least || number > most)
        return std::nullopt;
    return number;
}

QString timestampNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Sorts a request into the kinds loseNextReply can pick. Store, terminal and listing requests give
// nullopt, which equals no Call, so they don't use up a lost reply.
std::optional<FakeTeyaPosLink::Call> posLinkCallOf(const FakeHttpRequest& request)
{
    if (request.method == "POST" && request.path == kCreatePath)
        return FakeTeyaPosLink::Call::Create;
    if (request.method == "GET" && request.path.startsWith(kReadPrefix))
        return FakeTeyaPosLink::Call::Read;
    if (request.method == "PATCH" && request.path.startsWith(kCancelPrefix))
        return FakeTeyaPosLink::Call::Cancel;
    return std::nullopt;
}

// The amount must be a JSON integer above zero, so 12.5 and "1250" are refused, as is a currency
// like "eur". The object check comes first because value() throws on other JSON types.
bool validAmount(const Json& amount)
{
    if (!amount.is_object() || !amount.value("amount", Json()).is_number_integer() || amount["amount"].get<long long>() <= 0)
        return false;
    const QString currency = jsonText(amount, "currency");
    return currency.size() == 3 && std::all_of(currency.begin(), currency.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

}  // namespace

// No step has a time, so each status read takes one: the first read shows "INITIATE_REQUESTED" and
// the fifth "SUCCESSFUL".
FakeTeyaPosLink::Timeline FakeTeyaPosLink::paidTimeline()
{
    return {QStringLiteral("NEW"),
            {{"INITIATE_REQUESTED", "InitiateRequested"},
             {"WAITING_FOR_CARD", "WaitingForCard"},
             {"IN_PROGRESS", "CardPresented"},
             {"AUTHORIZED", "Authorized"},
             {"SUCCESSFUL", "Captured"}}};
}

// Also moved by reads alone; the fourth one shows "DECLINED", which ends the request.
FakeTeyaPosLink::Timeline FakeTeyaPosLink::declinedTimeline()
{
    return {QStringLiteral("NEW"),
            {{"INITIATE_REQUESTED", "InitiateRequested"},
             {"WAITING_FOR_CARD", "WaitingForCard"},
             {"IN_PROGRESS", "CardPresented"},
             {"DECLINED", "Declined"}}};
}

// From the second read on the status stays "WAITING_FOR_CARD". That is not a final status, so the
// request stays live until it is cancelled.
FakeTeyaPosLink::Timeline FakeTeyaPosLink::waitingTimeline()
{
    return {QStringLiteral("NEW"), {{"INITIATE_REQUESTED", "InitiateRequested"}, {"WAITING_FOR_CARD", "WaitingForCard"}}};
}

// The handlers capture this and the references to the server and identity are kept, so this object
// must stay in place while the server can call it, and both must outlive its use of them.
FakeTeyaPosLink::FakeTeyaPosLink(FakeHttpServer& server, const FakeTeyaIdentity& identity)
    : m_server(server), m_identity(identity)
{
    m_server.route("GET", kStoresPath, [this](const FakeHttpRequest& request) { return stores(request); });
    m_server.route("GET", kStorePrefix, [this](const FakeHttpRequest& request) { return terminals(request); });
    m_server.route("POST", kCreatePath, [this](const FakeHttpRequest& request) { return create(request); });
    m_server.route("GET", kReadPrefix, [this](const FakeHttpRequest& request) { return read(request); });
    m_server.route("PATCH", kCancelPrefix, [this](const FakeHttpRequest& request) { return cancel(request); });
    m_server.route("GET", kListPath, [this](const FakeHttpRequest& request) { return listRequests(request); });
}

// Stores an empty terminal list with the store, so a store without terminals answers with an empty
// list instead of 404. The insert replaces a list already held for that id, so add a store before
// its terminals.
void FakeTeyaPosLink::addStore(const Json& store)
{
    m_stores.push_back(store);
    m_terminals.insert(jsonText(store, "id"), Json::array());
}

void FakeTeyaPosLink::addTerminal(const QString& storeId, const Json& terminal)
{
    m_terminals[storeId].push_back(terminal);
}

void FakeTeyaPosLink::setListShape(ListShape shape)
{
    m_shape = shape;
}

void FakeTeyaPosLink::setTimeline(const Timeline& timeline)
{
    m_timeline = timeline;
}

// Moving this clock takes no step by itself; due steps are taken at the next call that runs
// catchUp.
FakeClock& FakeTeyaPosLink::clock()
{
    return m_clock;
}

// Timed steps already due are taken first, so the customer's step comes on top of them. It then
// takes the next step even if that one waits for a read or a later time, and enters it now, so a
// following step 5 s later counts from this moment.
bool FakeTeyaPosLink::moveOn(const QString& id)
{
    catchUp();
    const auto found = m_requests.find(id);
    if (found == m_requests.end() || !movesOn(*found))
        return false;
    takeNextStep(*found, m_clock.now());
    return true;
}

void FakeTeyaPosLink::loseNextReply(Call call, int times)
{
    m_server.injectFault([call](const FakeHttpRequest& request) { return posLinkCallOf(request) == call; }, FakeFault::answerLost(),
                         times);
}

QStringList FakeTeyaPosLink::paymentRequestIds() const
{
    return m_order;
}

// Takes due timed steps but neither counts as a read nor takes an untimed step, so a test can look
// without moving the request. An unknown id gives a null JSON value.
Json FakeTeyaPosLink::paymentRequest(const QString& id)
{
    catchUp();
    const auto found = m_requests.constFind(id);
    return found == m_requests.constEnd() ? Json() : answerOf(*found);
}

int FakeTeyaPosLink::successfulRequestCount()
{
    int count = 0;
    // The default covers a request whose empty status answerOf leaves out.
    for (const QString& id : m_order)
        count += paymentRequest(id).value("status", std::string()) == "SUCCESSFUL" ? 1 : 0;
    return count;
}

// A request in "CANCELLING" still counts as live, because the terminal has yet to end it.
QStringList FakeTeyaPosLink::liveRequestIds()
{
    catchUp();
    QStringList ids;
    for (const QString& id : m_order) {
        if (!isFinalTeyaStatus(jsonText(m_requests[id].object, "status")))
            ids << id;
    }
    return ids;
}

// Counts the reads that reached a known request over HTTP; an unknown id gives 0, from a
// default-made PaymentRequest.
int FakeTeyaPosLink::readCount(const QString& id) const
{
    return m_requests.value(id).reads;
}

QList<FakeHttpRequest> FakeTeyaPosLink::requestsTo(const QString& pathPrefix) const
{
    QList<FakeHttpRequest> requests;
    for (const FakeHttpRequest& request : m_server.journal()) {
        if (request.path.startsWith(pathPrefix))
            requests.append(request);
    }
    return requests;
}

FakeHttpReply FakeTeyaPosLink::stores(const FakeHttpRequest& request) const
{
    if (!authorized(request))
        return problem(401, "Unauthorized");
    return list("stores", m_stores);
}

FakeHttpReply FakeTeyaPosLink::terminals(const FakeHttpRequest& request) const
{
    if (!authorized(request))
        return problem(401, "Unauthorized");
    const QStringList segments = segmentsAfter(request, kStorePrefix);
    // Only "{store id}/terminals" is served; a deeper or shorter path gets the same 404 as an
    // unknown store.
    if (segments.size() != 2 || segments[1] != "terminals" || !m_terminals.contains(segments[0]))
        return problem(404, "Not Found", QStringLiteral("No such store."));
    return list("terminals", m_terminals.value(segments[0]));
}

FakeHttpReply FakeTeyaPosLink::create(const FakeHttpRequest& request)
{
    if (!authorized(request))
        return problem(401, "Unauthorized");
    if (!request.header("Content-Type").startsWith("application/json"))
        return problem(415, "Unsupported Media Type");
    // A creation sent again with the same key is the same request: its answer is the request as it
    // stands, and nothing new reaches the terminal.
    const QString key = QString::fromLatin1(request.header("Idempotency-Key"));
    // The body is not looked at for a known key: a repeat with another amount still gets the first
    // request. Keys are stored only once a creation has succeeded, so a refused one can be
    // corrected and sent again under its key.
    if (!key.isEmpty() && m_idempotencyKeys.contains(key)) {
        catchUp();
        // The lookup needs no end check: a key is stored together with its request, and requests
        // are never removed.
        const auto earlier = m_requests.constFind(m_idempotencyKeys.value(key));
        return FakeHttpReply::json(201, answerOf(*earlier));
    }
    const Json& body = request.json;
    const QString storeId = jsonText(body, "store_id");
    if (!m_terminals.contains(storeId))
        return problem(422, "Unprocessable Entity", QStringLiteral("Unknown store_id."));
    const QString terminalId = jsonText(body, "terminal_id");
    const Json& storeTerminals = m_terminals[storeId];
    if (std::none_of(storeTerminals.begin(), storeTerminals.end(),
                     [&terminalId](const Json& terminal) { return terminalIdOf(terminal) == terminalId; }))
        return problem(422, "Unprocessable Entity", QStringLiteral("Unknown terminal_id for this store."));
    if (jsonText(body, "transaction_type") != "SALE")
        return problem(422, "Unprocessable Entity", QStringLiteral("Unsupported transaction_type."));
    if (!validAmount(body.value("requested_amount", Json())))
        return problem(422, "Unprocessable Entity", QStringLiteral("requested_amount needs a positive amount and a currency."));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PaymentRequest created;
    // The request keeps its own copy, so a later setTimeline leaves it alone. enteredAt starts the
    // wait for a timed first step.
    created.timeline = m_timeline;
    created.enteredAt = m_clock.now();
    created.object = {
        {"payment_request_id", id.toStdString()},
        {"store_id", storeId.toStdString()},
        {"terminal_id", terminalId.toStdString()},
        {"transaction_type", "SALE"},
        {"requested_amount", body["requested_amount"]},
        {"status", m_timeline.createdStatus.toStdString()},
        {"statusEvents", Json::array()},
        {"created_at", (m_timeline.createdAt.isEmpty() ? timestampNow() : m_timeline.createdAt).toStdString()},
    };
    // The hash has no order of its own; m_order keeps the order of creation for listings and id
    // queries.
    m_order << id;
    m_requests.insert(id, created);
    if (!key.isEmpty())
        m_idempotencyKeys.insert(key, id);
    return FakeHttpReply::json(201, answerOf(created));
}

// Due timed steps are taken before at most one untimed step. If a step timed at 5 s is followed by
// an untimed one, a single read at 6 s takes both.
FakeHttpReply FakeTeyaPosLink::read(const FakeHttpRequest& request)
{
    if (!authorized(request))
        return problem(401, "Unauthorized");
    PaymentRequest* found = findRequest(request, kReadPrefix);
    if (!found)
        return problem(404, "Not Found", QStringLiteral("No such payment request."));

    ++found->reads;
    catchUp();
    // movesOn must be tested first, as it guarantees that steps[step + 1] exists. A timed next
    // step is left to the clock, and a kWhenMovedOn one to moveOn.
    if (movesOn(*found) && !found->timeline.steps[found->step + 1].after)
        takeNextStep(*found, m_clock.now());
    return FakeHttpReply::json(200, answerOf(*found));
}

// Works in a fixed order: due steps, then the capture that beats the cancel, then the conflict
// check, then the cancel itself. With capturedAtCancel, a request at "WAITING_FOR_CARD" turns
// "SUCCESSFUL" and the reply is 409; without it the request becomes "CANCELLED" and the reply is
// 200.
FakeHttpReply FakeTeyaPosLink::cancel(const FakeHttpRequest& request)
{
    if (!authorized(request))
        return problem(401, "Unauthorized");
    PaymentRequest* found = findRequest(request, kCancelPrefix);
    if (!found)
        return problem(404, "Not Found", QStringLiteral("No such payment request."));
    if (jsonText(request.json, "status") != "CANCELLING")
        return problem(422, "Unprocessable Entity", QStringLiteral("Only a change to CANCELLING is allowed."));

    // A timed capture that is already due has to win over the cancel, so the status is brought up
    // to date before it is judged.
    catchUp();
    Json& object = found->object;
    // Ends the request outside its timeline: status and event are written directly, and settled
    // keeps movesOn false, so steps left over can't overwrite the outcome.
    const auto settle = [&object, found](const char* status, const char* event) {
        object["status"] = status;
        object["statusEvents"].push_back({{"status", event}, {"timestamp", timestampNow().toStdString()}});
        found->settled = true;
    };
    const QString status = jsonText(object, "status");
    if (!kCapturedStatuses.contains(status) && !kFailedStatuses.contains(status) && found->timeline.capturedAtCancel)
        settle("SUCCESSFUL", "Captured");
    // Read again because settle may just have changed it.
    const QString now = jsonText(object, "status");
    if (kCapturedStatuses.contains(now) || kFailedStatuses.contains(now))
        return problem(409, "Conflict", QStringLiteral("The payment request is already %1.").arg(now));
    // Not settled here, so the steps left in the timeline can still bring the outcome. No event is
    // added, and a second cancel in this state is accepted again.
    if (found->timeline.cancelEndsAtTerminal)
        object["status"] = "CANCELLING";
    else
        settle("CANCELLED", "Cancelled");
    return FakeHttpReply::json(200, answerOf(*found));
}

// Bad parameters are refused with 400 before anything moves. The listing then takes due timed
// steps but no read's step, and leaves the read counts as they are.
FakeHttpReply FakeTeyaPosLink::listRequests(const FakeHttpRequest& request)
{
    if (!authorized(request))
        return problem(401, "Unauthorized");
    const QString storeId = request.queryValue(u"store_id").value_or(QString());
    if (storeId.isEmpty())
        return problem(400, "Bad Request", QStringLiteral("store_id is required."));
    const std::optional<QString> terminalId = request.queryValue(u"terminal_id");
    const std::optional<QString> status = request.queryValue(u"status");
    // Only the listing's own statuses may be filtered by: "DECLINED" gets 400, and such requests
    // are found under "FAILED".
    if (status && !kListedStatuses.contains(*status))
        return problem(400, "Bad Request", QStringLiteral("Unknown status."));
    const std::optional<QString> type = request.queryValue(u"transaction_type");
    if (type && *type != u"SALE" && *type != u"REFUND")
        return problem(400, "Bad Request", QStringLiteral("Unknown transaction_type."));
    const std::optional<int> limit = boundedNumber(request, u"limit", kDefaultPageSize, 1, kLargestPageSize);
    const std::optional<int> offset = boundedNumber(request, u"offset", 0, 0, std::numeric_limits<int>::max());
    if (!limit || !offset)
        return problem(400, "Bad Request", QStringLiteral("limit or offset out of bounds."));
    const QString sort = request.queryValue(u"sort").value_or(QStringLiteral("DESC"));
    if (sort != u"ASC" && sort != u"DESC")
        return problem(400, "Bad Request", QStringLiteral("Unknown sort."));

    catchUp();
    QStringList order = m_order;
    if (sort == u"DESC")
        std::reverse(order.begin(), order.end());
    Json matching = Json::array();
    for (const QString& id : std::as_const(order)) {
        const PaymentRequest& found = m_requests[id];
        const Json& object = found.object;
        // The filter and the answer both use this listed status, not the stored one, so a request
        // at "AUTHORIZED" is found with status=IN_PROGRESS. An empty listedAs matches no status
        // filter and shows no status.
        const QString listed = found.timeline.listedAs.value_or(listedStatus(jsonText(object, "status")));
        if (jsonText(object, "store_id") != storeId || (terminalId && jsonText(object, "terminal_id") != *terminalId)
            || (status && listed != *status) || (type && jsonText(object, "transaction_type") != *type))
            continue;
        // A copy, so the changes below don't touch the stored request.
        Json item = answerOf(found);
        item.erase("statusEvents");
        if (listed.isEmpty())
            item.erase("status");
        else
            item["status"] = listed.toStdString();
        matching.push_back(item);
    }
    Json page = Json::array();
    // The sum is made in qsizetype because an offset near the largest int plus the limit would
    // overflow an int. With 23 matches, offset 20 and limit 10 give the items at 20 to 22; an
    // offset past the end gives an empty page.
    for (qsizetype at = *offset; at < qsizetype(matching.size()) && at < qsizetype(*offset) + *limit; ++at)
        page.push_back(matching[at]);
    // total_count covers all matches, not just this page, so a client can tell whether more pages
    // follow.
    const Json pagination = {{"limit", *limit}, {"offset", *offset}, {"total_count", matching.size()}};
    return FakeHttpReply::json(200, {{"payment_requests", page}, {"pagination", pagination}});
}

bool FakeTeyaPosLink::authorized(const FakeHttpRequest& request) const
{
    const std::optional<QByteArray> token = request.bearerToken();
    return token && m_identity.acceptsAccessToken(*token);
}

FakeHttpReply FakeTeyaPosLink::list(const char* name, const Json& items) const
{
    switch (m_shape) {
    case ListShape::Bare:
        return FakeHttpReply::json(200, items);
    case ListShape::Named:
        return FakeHttpReply::json(200, {{name, items}});
    case ListShape::Elsewhere:
        break;
    }
    // For two stores this gives a total of 2, an empty "data" and the stores under "items". The
    // ordered JSON keeps "data" ahead of "items", so a client taking the first list it meets finds
    // none.
    return FakeHttpReply::json(200, {{"total", items.size()}, {"data", Json::array()}, {"items", items}});
}

// Exactly one segment may follow the prefix, otherwise the result is null, as for an unknown id.
// The pointer leads into m_requests, so it must not be kept across an insertion.
FakeTeyaPosLink::PaymentRequest* FakeTeyaPosLink::findRequest(const FakeHttpRequest& request, const QString& prefix)
{
    const QStringList segments = segmentsAfter(request, prefix);
    if (segments.size() != 1)
        return nullptr;
    const auto found = m_requests.find(segments[0]);
    return found == m_requests.end() ? nullptr : &*found;
}

// Takes several steps in one go when the clock has jumped, each entered at its due time instead of
// now, so a late call doesn't shift the schedule. With steps after 2 s and 3 s, a call at 6 s
// enters them at 2 s and 5 s.
void FakeTeyaPosLink::catchUp()
{
    const FakeClock::Duration now = m_clock.now();
    for (PaymentRequest& request : m_requests) {
        while (movesOn(request)) {
            const std::optional<std::chrono::milliseconds> after = request.timeline.steps[request.step + 1].after;
            // kWhenMovedOn is tested before the sum, since adding the largest duration to
            // enteredAt could overflow.
            if (!after || *after == kWhenMovedOn || now < request.enteredAt + *after)
                break;
            takeNextStep(request, request.enteredAt + *after);
        }
    }
}

// Also the bounds check for steps[step + 1]. A new request has step -1, so its next index is 0,
// and a timeline without steps never moves.
bool FakeTeyaPosLink::movesOn(const PaymentRequest& request)
{
    return !request.settled && !isFinalTeyaStatus(jsonText(request.object, "status")) && request.step + 1 < request.timeline.steps.size();
}

// The caller must have checked movesOn. The given time is the base for the next step's wait; the
// event's timestamp comes from the system clock, not from the fake one.
void FakeTeyaPosLink::takeNextStep(PaymentRequest& request, FakeClock::Duration at)
{
    ++request.step;
    request.enteredAt = at;
    const Step& step = request.timeline.steps[request.step];
    request.object["status"] = step.status.toStdString();
    if (!step.event.isEmpty())
        request.object["statusEvents"].push_back({{"status", step.event.toStdString()}, {"timestamp", timestampNow().toStdString()}});
}

// Builds the client's view without changing the stored object, which keeps "payment_request_id"
// and even an empty status. The answer drops that empty status and, with plainIdKey, puts the id
// under "id"; the order of the keys stays.
Json FakeTeyaPosLink::answerOf(const PaymentRequest& request) const
{
    Json answer = Json::object();
    for (const auto& [key, value] : request.object.items()) {
        if (key == "status" && value == "")
            continue;
        answer[key == "payment_request_id" && request.timeline.plainIdKey ? "id" : key] = value;
    }
    return answer;
}
