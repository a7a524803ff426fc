/*
 * Plays the Dojo payment API over HTTP: payment intents, terminal sessions and the list of
 * terminals. A request goes through a header check, then catchUp() where sessions matter, then the
 * handler for its path. Each session carries a script of steps that advances by the clock, by a
 * read, or by moveOn(); capturing a session also captures its intent. Sessions and intents stay in
 * their lists after they end, so tests can inspect them and new ids can be numbered from the list
 * sizes. Lookups call catchUp() first, since nothing advances a session in the background.
 */
#include "fake_dojo.h"

#include "json_text.h"

#include <QUrl>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;
using FakeDojoRules::CallKind;
using FakeDojoRules::problem;

const QString kIntents = QStringLiteral("/payment-intents");
const QString kSessions = QStringLiteral("/terminal-sessions");

// A session in one of these states takes no more script steps and no longer occupies its terminal.
bool isFinalDojoStatus(const QString& status)
{
    return status == u"Captured" || status == u"Declined" || status == u"Canceled" || status == u"Expired";
}

// The path's segments, each decoded on its own, as a server routes them: an escaped "/" inside an
// id keeps the id one segment, an unescaped one splits it.
QStringList segmentsOf(const FakeHttpRequest& request)
{
    QByteArray path = request.target;
    if (const qsizetype question = path.indexOf('?'); question >= 0)
        path.truncate(question);
    QStringList segments;
    for (const QByteArray& raw : path.split('/'))
        segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(raw)));
    return segments;
}

FakeHttpReply notFound(const QString& detail)
{
    return problem(404, FakeDojoRules::titleOf(404), detail);
}

FakeHttpReply conflict(const QString& detail)
{
    return problem(409, FakeDojoRules::titleOf(409), detail);
}

FakeHttpReply validationFailed(const Json& errors)
{
    return problem(400, QStringLiteral("One or more validation errors occurred."), {}, errors);
}

// Names the call by its collection, segment count and method. Signature answers and terminal lists
// have no name here and give none, so loseNextReply() cannot match them.
std::optional<FakeDojo::Call> dojoCallOf(const FakeHttpRequest& request)
{
    using Call = FakeDojo::Call;
    const QStringList segments = segmentsOf(request);
    const QByteArray& method = request.method;
    if (segments.size() < 2)
        return std::nullopt;
    if (segments[1] == u"payment-intents") {
        if (segments.size() == 2 && method == "POST")
            return Call::CreateIntent;
        if (segments.size() == 3 && method == "GET")
            return Call::ReadIntent;
        if (segments.size() == 3 && method == "DELETE")
            return Call::CancelIntent;
    } else if (segments[1] == u"terminal-sessions") {
        if (segments.size() == 2 && method == "POST")
            return Call::CreateSession;
        if (segments.size() == 3 && method == "GET")
            return Call::ReadSession;
        if (segments.size() == 4 && segments[3] == u"cancel" && method == "PUT")
            return Call::CancelSession;
    }
    return std::nullopt;
}

}  // namespace

// Starts with an account, two available terminals and a script that ends in a capture, so a test
// can run a payment without further setup.
FakeDojo::FakeDojo(QObject* parent)
    : QObject(parent),
      m_account{QStringLiteral("sk_sandbox_fake_dojo"), {}, {}},
      m_terminals{{{"terminalId", "TRM-001"}, {"tid", "21000001"}, {"name", "Front counter"}, {"status", "Available"}},
                  {{"terminalId", "TRM-002"}, {"tid", "21000002"}, {"name", "Kiosk"}, {"status", "Available"}}},
      m_defaultScript{{"InitiateRequested", {}},
                      {"Initiated", "PresentCard"},
                      {"Authorized", "PleaseWait"},
                      {"Captured", "Approved"}}
{
    // The two addresses answer in different shapes, a bare list and an object with the list under
    // "terminals", until setTerminalsAnswer() changes them.
    m_terminalAnswers.insert("/terminals", {TerminalsAnswer::List, {}});
    m_terminalAnswers.insert("/connect/terminals", {TerminalsAnswer::Wrapped, "terminals"});

    m_server.route("POST", kIntents, [this](const auto& request) { return createIntent(request); });
    m_server.route("GET", kIntents + u'/', [this](const auto& request) { return intentCall(request); });
    m_server.route("DELETE", kIntents + u'/', [this](const auto& request) { return intentCall(request); });
    m_server.route("POST", kSessions, [this](const auto& request) { return createSession(request); });
    m_server.route("GET", kSessions + u'/', [this](const auto& request) { return sessionCall(request); });
    m_server.route("PUT", kSessions + u'/', [this](const auto& request) { return sessionCall(request); });
    for (const QString& address : {QStringLiteral("/terminals"), QStringLiteral("/connect/terminals")}) {
        // The address is captured by value because the loop variable is gone by the time a request
        // arrives.
        m_server.route("GET", address, [this, address](const FakeHttpRequest& request) {
            if (auto refused = refusal(request, CallKind::Read))
                return *refused;
            return listTerminals(address);
        });
    }
}

bool FakeDojo::listen(quint16 port, const QSslConfiguration& tls)
{
    return m_server.listen(port, tls);
}

FakeHttpServer& FakeDojo::server()
{
    return m_server;
}

QUrl FakeDojo::origin() const
{
    return m_server.origin();
}

// Header checks read the account on every request, so a change takes effect with the next one.
void FakeDojo::setAccount(FakeDojoAccount account)
{
    m_account = std::move(account);
}

const FakeDojoAccount& FakeDojo::account() const
{
    return m_account;
}

// Sessions already open keep running even if their terminal leaves the list, which createSession()
// consults for new ones.
void FakeDojo::setTerminals(QList<Json> terminals)
{
    m_terminals = std::move(terminals);
}

void FakeDojo::setTerminalsAnswer(const QString& address, TerminalsAnswer answer, const QString& wrapKey)
{
    m_terminalAnswers.insert(address, {answer, wrapKey});
}

// A session copies its script when it is created, so this affects later sessions and not those
// under way.
void FakeDojo::setDefaultScript(QList<FakeDojoStep> script)
{
    m_defaultScript = std::move(script);
}

// Queued scripts are used once each, in the order given, before the default script applies again.
void FakeDojo::scriptNextSession(QList<FakeDojoStep> script)
{
    m_queuedScripts.append(std::move(script));
}

FakeClock& FakeDojo::clock()
{
    return m_clock;
}

// Takes the next step now, whatever delay it has, and later delays count from this moment. Timed
// steps already due are taken first, so the forced step is the one after them. False when the
// session is unknown, has ended, or has no step left.
bool FakeDojo::moveOn(const QString& sessionId)
{
    catchUp();
    Session* session = findSession(sessionId);
    if (!session || isFinalDojoStatus(jsonText(session->object, "status")) || session->step + 1 >= session->script.size())
        return false;
    takeNextStep(*session, m_clock.now());
    return true;
}

// Sets up a race in which the customer pays just before the kiosk cancels. The flag stays set
// until a valid cancel reaches a session that has not ended.
void FakeDojo::captureBeforeNextCancel()
{
    m_captureBeforeCancel = true;
}

// Affects ids made from now on; the numbering goes on from the list size, so the third intent ends
// in 3 under either prefix.
void FakeDojo::setIdPrefixes(const QString& intentPrefix, const QString& sessionPrefix)
{
    m_intentPrefix = intentPrefix;
    m_sessionPrefix = sessionPrefix;
}

void FakeDojo::failNext(const QString& path, int status, int times)
{
    failNext(path, problem(status, FakeDojoRules::titleOf(status)), times);
}

void FakeDojo::failNext(const QString& path, const FakeHttpReply& reply, int times)
{
    m_server.injectFault(path, FakeFault::answer(reply), times);
}

// Matches by the kind of call and not by path, so a test can aim at a session or intent whose id
// it does not know yet.
void FakeDojo::loseNextReply(Call call, int times)
{
    m_server.injectFault([call](const FakeHttpRequest& request) { return dojoCallOf(request) == call; }, FakeFault::answerLost(),
                         times);
}

// The id goes in as it stands, without percent-encoding.
QString FakeDojo::intentPath(const QString& intentId)
{
    return kIntents + u'/' + intentId;
}

QString FakeDojo::sessionPath(const QString& sessionId)
{
    return kSessions + u'/' + sessionId;
}

QString FakeDojo::signaturePath(const QString& sessionId)
{
    return sessionPath(sessionId) + QStringLiteral("/signature");
}

QString FakeDojo::cancelPath(const QString& sessionId)
{
    return sessionPath(sessionId) + QStringLiteral("/cancel");
}

QList<FakeHttpRequest> FakeDojo::journal() const
{
    return m_server.journal();
}

// One entry for each request that refusal() turned down, as method, path and the rule broken.
QStringList FakeDojo::headerProblems() const
{
    return m_headerProblems;
}

QStringList FakeDojo::intentIds() const
{
    QStringList ids;
    for (const Json& intent : m_intents)
        ids.append(jsonText(intent, "id"));
    return ids;
}

QStringList FakeDojo::sessionIds() const
{
    QStringList ids;
    for (const Session& session : m_sessions)
        ids.append(jsonText(session.object, "id"));
    return ids;
}

// A copy of the intent as of now, with captures that have fallen due; null JSON when the id is
// unknown.
Json FakeDojo::intent(const QString& intentId)
{
    catchUp();
    const auto found = std::find_if(m_intents.cbegin(), m_intents.cend(),
                                    [&](const Json& intent) { return jsonText(intent, "id") == intentId; });
    return found == m_intents.cend() ? Json() : *found;
}

Json FakeDojo::session(const QString& sessionId)
{
    catchUp();
    const auto found = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                    [&](const Session& session) { return jsonText(session.object, "id") == sessionId; });
    return found == m_sessions.cend() ? Json() : found->object;
}

// Counts sessions, so a payment that was wrongly taken twice would show as 2.
int FakeDojo::capturedSessionCount()
{
    catchUp();
    return int(std::count_if(m_sessions.cbegin(), m_sessions.cend(), [](const Session& session) {
        return session.object.value("status", std::string()) == "Captured";
    }));
}

QStringList FakeDojo::liveSessionIds()
{
    catchUp();
    QStringList ids;
    for (const Session& session : m_sessions) {
        if (!isFinalDojoStatus(jsonText(session.object, "status")))
            ids.append(jsonText(session.object, "id"));
    }
    return ids;
}

// Declined and expired sessions leave their intent live, because enterStep() passes on nothing but
// a capture. Such an intent can still be given a new session.
QStringList FakeDojo::liveIntentIds()
{
    catchUp();
    QStringList ids;
    for (const Json& intent : m_intents) {
        const QString status = jsonText(intent, "status");
        if (status != u"Captured" && status != u"Canceled")
            ids.append(jsonText(intent, "id"));
    }
    return ids;
}

// Includes the bodies that were refused, since answerSignature() records them before checking
// them.
QList<Json> FakeDojo::signatureBodies(const QString& sessionId) const
{
    for (const Session& session : m_sessions) {
        if (jsonText(session.object, "id") == sessionId)
            return session.signatures;
    }
    return {};
}

// Headers are judged before the body, so a request wrong in both gets the header error. The fields
// are read after validation because reading a missing key from const JSON is undefined.
FakeHttpReply FakeDojo::createIntent(const FakeHttpRequest& request)
{
    if (auto refused = refusal(request, CallKind::Write))
        return *refused;
    if (const Json errors = FakeDojoRules::intentErrors(request.json); !errors.empty())
        return validationFailed(errors);

    const Json& body = request.json;
    // Intents are never removed, so the list size plus one gives a fresh number: with the prefix
    // "pi_", the first is "pi_1".
    Json intent = {{"id", (m_intentPrefix + QString::number(m_intents.size() + 1)).toStdString()},
                   {"captureMode", body["captureMode"]},
                   {"status", "Created"},
                   {"paymentMethods", body["paymentMethods"]},
                   {"amount", body["amount"]},
                   {"totalAmount", body["amount"]},
                   {"reference", body["reference"]}};
    m_intents.append(intent);
    return FakeHttpReply::json(200, intent);
}

FakeHttpReply FakeDojo::intentCall(const FakeHttpRequest& request)
{
    const bool read = request.method == "GET";
    if (auto refused = refusal(request, read ? CallKind::Read : CallKind::Cancel))
        return *refused;
    // Brings sessions up to date first, so a capture that is already due makes a DELETE fail
    // instead of being overwritten.
    catchUp();
    const QStringList segments = segmentsOf(request);
    Json* intent = segments.size() == 3 ? findIntent(segments[2]) : nullptr;
    if (!intent)
        return notFound(QStringLiteral("Payment intent not found."));
    return read ? FakeHttpReply::json(200, *intent) : deleteIntent(*intent);
}

// A captured intent gives 409. Canceling one that is already canceled succeeds again and changes
// nothing.
FakeHttpReply FakeDojo::deleteIntent(Json& intent)
{
    if (jsonText(intent, "status") == u"Captured")
        return conflict(QStringLiteral("The payment intent has been captured and cannot be canceled."));
    intent["status"] = "Canceled";
    // A terminal cannot take a card for a canceled intent: a session still waiting on it ends.
    const QString intentId = jsonText(intent, "id");
    for (Session& session : m_sessions) {
        // Sessions that have ended keep their result; those still running are moved to Canceled
        // outside their script, and the final status is what stops the remaining steps.
        if (jsonText(session.object["details"]["sale"], "paymentIntentId") == intentId
            && !isFinalDojoStatus(jsonText(session.object, "status")))
            enterStep(session, {"Canceled", {}});
    }
    return FakeHttpReply::json(200, intent);
}

// The checks run from the request to the state: headers, body, intent, the intent's status,
// terminal, and last whether that terminal is free. The first failure decides the answer, and
// nothing is stored before all of them pass.
FakeHttpReply FakeDojo::createSession(const FakeHttpRequest& request)
{
    if (auto refused = refusal(request, CallKind::Write))
        return *refused;
    if (const Json errors = FakeDojoRules::sessionErrors(request.json); !errors.empty())
        return validationFailed(errors);

    // Without this, a session whose last timed step is already due would still hold its terminal
    // and the new one would get 409.
    catchUp();
    const QString terminalId = jsonText(request.json, "terminalId");
    const QString intentId = jsonText(request.json["details"]["sale"], "paymentIntentId");
    const Json* intent = findIntent(intentId);
    if (!intent)
        return notFound(QStringLiteral("Payment intent not found."));
    if (jsonText(*intent, "status") == u"Canceled")
        return conflict(QStringLiteral("The payment intent has been canceled."));
    if (jsonText(*intent, "status") == u"Captured")
        return conflict(QStringLiteral("The payment intent has already been captured."));
    const bool knownTerminal = std::any_of(m_terminals.cbegin(), m_terminals.cend(),
                                           [&](const Json& terminal) { return jsonText(terminal, "terminalId") == terminalId; });
    if (!knownTerminal)
        return notFound(QStringLiteral("Terminal not found."));
    if (terminalBusy(terminalId))
        return conflict(QStringLiteral("The terminal is busy with another session."));

    Session session;
    session.script = m_queuedScripts.isEmpty() ? m_defaultScript : m_queuedScripts.takeFirst();
    // first() below needs at least one step, so an empty script becomes a session that stays at
    // its opening status.
    if (session.script.isEmpty())
        session.script = {{"InitiateRequested", {}}};
    // The empty status is a placeholder that enterStep() fills in before the reply; the event
    // array must exist by then because steps append to it.
    session.object = {{"id", (m_sessionPrefix + QString::number(m_sessions.size() + 1)).toStdString()},
                      {"terminalId", terminalId.toStdString()},
                      {"status", ""},
                      {"details", request.json["details"]},
                      {"notificationEvents", Json::array()}};
    // The delay of the second step counts from here.
    session.enteredAt = m_clock.now();
    enterStep(session, session.script.first());
    m_sessions.append(session);
    return FakeHttpReply::json(201, session.object);
}

FakeHttpReply FakeDojo::sessionCall(const FakeHttpRequest& request)
{
    const QStringList segments = segmentsOf(request);
    const QString action = segments.size() == 4 ? segments[3] : QString();
    // The kind must be settled before the header check, which depends on it: a PUT to "cancel" is
    // checked as a cancel, other PUTs as writes.
    CallKind kind = CallKind::Read;
    if (request.method == "PUT")
        kind = action == u"cancel" ? CallKind::Cancel : CallKind::Write;
    if (auto refused = refusal(request, kind))
        return *refused;

    catchUp();
    Session* session = segments.size() >= 3 ? findSession(segments[2]) : nullptr;
    if (request.method == "GET" && segments.size() == 3 && session)
        return readSession(*session);
    if (request.method == "PUT" && action == u"signature" && session)
        return answerSignature(*session, request);
    if (request.method == "PUT" && action == u"cancel" && session)
        return cancelSession(*session, request);
    // Unknown ids and unsupported method and path pairs end up here alike.
    return notFound(QStringLiteral("Terminal session not found."));
}

// A next step without a delay is taken by the read itself, one per GET, and the reply already
// shows it: with the script InitiateRequested, Initiated, Captured and no delays, the first GET
// returns Initiated and the second Captured. Steps with a delay, or waiting for moveOn(), are left
// alone.
FakeHttpReply FakeDojo::readSession(Session& session)
{
    if (!isFinalDojoStatus(jsonText(session.object, "status")) && session.step + 1 < session.script.size()
        && !session.script[session.step + 1].after)
        takeNextStep(session, m_clock.now());
    return FakeHttpReply::json(200, session.object);
}

// Accepting does not change the session; its script decides what follows the signature check. The
// object test comes before value(), which throws on other JSON.
FakeHttpReply FakeDojo::answerSignature(Session& session, const FakeHttpRequest& request)
{
    session.signatures.append(request.json);
    if (!request.json.is_object() || request.json.value("action", Json()) != "Accept")
        return validationFailed({{"action", Json::array({"The action must be Accept."})}});
    if (jsonText(session.object, "status") != u"SignatureVerificationRequired")
        return conflict(QStringLiteral("The terminal session is not waiting for a signature check."));
    return FakeHttpReply::json(200, session.object);
}

// A captured, declined or expired session gives 409, while one already canceled gives 200 again,
// so a client may repeat a cancel whose reply it lost.
FakeHttpReply FakeDojo::cancelSession(Session& session, const FakeHttpRequest& request)
{
    if (!request.json.is_object())
        return validationFailed({{"body", Json::array({"A JSON object is required."})}});
    // The capture goes through enterStep(), so the intent becomes captured too, and the status
    // read below then turns the cancel into a conflict.
    if (m_captureBeforeCancel && !isFinalDojoStatus(jsonText(session.object, "status"))) {
        m_captureBeforeCancel = false;
        enterStep(session, {"Captured", "Approved"});
    }
    const QString status = jsonText(session.object, "status");
    if (status == u"Captured")
        return conflict(QStringLiteral("The terminal session has been captured and cannot be canceled."));
    if (status != u"Canceled" && isFinalDojoStatus(status))
        return conflict(QStringLiteral("The terminal session has already ended."));
    if (status != u"Canceled")
        enterStep(session, {"Canceled", {}});
    return FakeHttpReply::json(200, session.object);
}

// The header check has been done by the route; this picks the shape set for the address.
FakeHttpReply FakeDojo::listTerminals(const QString& address) const
{
    const auto [answer, wrapKey] = m_terminalAnswers.value(address);
    if (answer == TerminalsAnswer::NotFound)
        return notFound(QStringLiteral("No terminals at this address."));
    Json list = Json::array();
    for (const Json& terminal : m_terminals)
        list.push_back(terminal);
    if (answer == TerminalsAnswer::List)
        return FakeHttpReply::json(200, list);
    return FakeHttpReply::json(200, Json{{wrapKey.toStdString(), list}});
}

// None means the request may go on. Otherwise the breach is noted for headerProblems() and the
// returned reply must be sent instead of handling the request.
std::optional<FakeHttpReply> FakeDojo::refusal(const FakeHttpRequest& request, CallKind kind)
{
    const auto breach = FakeDojoRules::checkHeaders(request, kind, m_account);
    if (!breach)
        return std::nullopt;
    m_headerProblems.append(QString::fromLatin1(request.method) + u' ' + request.path + QStringLiteral(": ") + breach->rule);
    return problem(breach->status, FakeDojoRules::titleOf(breach->status), breach->rule);
}

void FakeDojo::catchUp()
{
    const FakeClock::Duration now = m_clock.now();
    for (Session& session : m_sessions) {
        while (!isFinalDojoStatus(jsonText(session.object, "status")) && session.step + 1 < session.script.size()) {
            const std::optional<std::chrono::milliseconds> after = session.script[session.step + 1].after;
            // A step without a delay waits for a read and a kWhenMovedOn step for moveOn(); both
            // hold back the steps behind them. The marker is tested before it could be added as a
            // real duration.
            if (!after || *after == FakeDojoStep::kWhenMovedOn || now < session.enteredAt + *after)
                break;
            // Passes the time the step was due, not the current time, so a late call does not push
            // the rest of the script back.
            takeNextStep(session, session.enteredAt + *after);
        }
    }
}

// The one place where the script position moves; the given time becomes the start for the next
// step's delay.
void FakeDojo::takeNextStep(Session& session, FakeClock::Duration at)
{
    ++session.step;
    session.enteredAt = at;
    enterStep(session, session.script[session.step]);
}

// Every status change passes through here, whether from the script, a cancel or a deleted intent,
// which keeps the intent in line with a capture. It leaves the script position and the entry time
// alone, and adds no event when the step names none.
void FakeDojo::enterStep(Session& session, const FakeDojoStep& step)
{
    session.object["status"] = step.status.toStdString();
    if (!step.notification.isEmpty())
        session.object["notificationEvents"].push_back({{"notificationType", step.notification.toStdString()}});
    if (step.status == u"Captured") {
        if (Json* intent = findIntent(jsonText(session.object["details"]["sale"], "paymentIntentId")))
            (*intent)["status"] = "Captured";
    }
}

// The pointer leads into the list, so changes through it are kept, but it must not be held across
// an append.
Json* FakeDojo::findIntent(const QString& id)
{
    for (Json& intent : m_intents) {
        if (jsonText(intent, "id") == id)
            return &intent;
    }
    return nullptr;
}

FakeDojo::Session* FakeDojo::findSession(const QString& id)
{
    for (Session& session : m_sessions) {
        if (jsonText(session.object, "id") == id)
            return &session;
    }
    return nullptr;
}

// Ended sessions stay in the list, so the status decides and not mere presence. The answer is as
// fresh as the last catchUp(), which createSession() runs beforehand.
bool FakeDojo::terminalBusy(const QString& terminalId) const
{
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(), [&](const Session& session) {
        return jsonText(session.object, "terminalId") == terminalId && !isFinalDojoStatus(jsonText(session.object, "status"));
    });
}
