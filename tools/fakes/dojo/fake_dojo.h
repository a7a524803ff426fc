#pragma once

#include "fake_dojo_rules.h"
#include "fake_http_server.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <nlohmann/json.hpp>

// One step of a terminal session's timeline: the status it reports from then on, and the
// notification the terminal raises on reaching it (none when empty).
struct FakeDojoStep
{
    QString status;
    QString notification;
};

// Dojo's payment API as the kiosk sees it, on one HTTP server: payment intents (read back with
// their status), terminal sessions that follow a scripted timeline (one step per status read),
// signature answers, cancels, the intent's deletion (which ends a session still live for it: a
// cancelled intent cannot be paid) and the terminal list at its two addresses. Every request is held to the
// account's header rules; one that breaks a rule is refused and the rule kept for the test.
// Failures are injected per path on server(), or through failNext with a Dojo error body.
class FakeDojo : public QObject
{
    Q_OBJECT

public:
    enum class TerminalsAnswer { NotFound, List, Wrapped };
    Q_ENUM(TerminalsAnswer)

    explicit FakeDojo(QObject* parent = nullptr);

    bool listen(quint16 port = 0, const QSslConfiguration& tls = {});
    FakeHttpServer& server();
    // The origin to give the kiosk as KIOSK_DOJO_URL.
    QUrl origin() const;

    void setAccount(FakeDojoAccount account);
    const FakeDojoAccount& account() const;

    // The terminal objects both addresses list, each with its "terminalId".
    void setTerminals(QList<nlohmann::ordered_json> terminals);
    // How "/terminals" or "/connect/terminals" answers: 404, a bare list, or an object holding the
    // list under wrapKey.
    void setTerminalsAnswer(const QString& address, TerminalsAnswer answer, const QString& wrapKey = "terminals");

    // Sessions follow the next queued script, else the default one. A session reports the script's
    // first step when created, and each status read moves it one step on; the last step holds, and
    // a final status (Captured, Declined, Canceled, Expired) ends the script.
    void setDefaultScript(QList<FakeDojoStep> script);
    void scriptNextSession(QList<FakeDojoStep> script);
    // The card is taken as the next cancel arrives: that session is captured, the cancel refused.
    void captureBeforeNextCancel();
    // Ids are a prefix and a count; a prefix with characters that need escaping shows whether the
    // client encodes ids in its paths.
    void setIdPrefixes(const QString& intentPrefix, const QString& sessionPrefix);

    // The next `times` requests to the path get a Dojo error body with this status.
    void failNext(const QString& path, int status, int times = 1);
    void failNext(const QString& path, const FakeHttpReply& reply, int times = 1);

    // Paths as the server's faults match them.
    static QString intentPath(const QString& intentId);
    static QString sessionPath(const QString& sessionId);
    static QString signaturePath(const QString& sessionId);
    static QString cancelPath(const QString& sessionId);

    // What it received and holds.
    QList<FakeHttpRequest> journal() const;
    // "<method> <path>: <rule>" for each request refused by a header rule, oldest first.
    QStringList headerProblems() const;
    QStringList intentIds() const;
    QStringList sessionIds() const;
    // Null for an unknown id.
    nlohmann::ordered_json intent(const QString& intentId) const;
    nlohmann::ordered_json session(const QString& sessionId) const;
    // Sessions that took the customer's money.
    int capturedSessionCount() const;
    // Sessions not in a final status: the terminal is still busy with them.
    QStringList liveSessionIds() const;
    QList<nlohmann::ordered_json> signatureBodies(const QString& sessionId) const;

private:
    struct Session
    {
        nlohmann::ordered_json object;
        QList<FakeDojoStep> script;
        int step = 0;
        QList<nlohmann::ordered_json> signatures;
    };

    FakeHttpReply createIntent(const FakeHttpRequest& request);
    FakeHttpReply readIntent(const FakeHttpRequest& request);
    FakeHttpReply deleteIntent(const FakeHttpRequest& request);
    FakeHttpReply createSession(const FakeHttpRequest& request);
    FakeHttpReply sessionCall(const FakeHttpRequest& request);
    FakeHttpReply readSession(Session& session);
    FakeHttpReply answerSignature(Session& session, const FakeHttpRequest& request);
    FakeHttpReply cancelSession(Session& session, const FakeHttpRequest& request);
    FakeHttpReply listTerminals(const QString& address) const;

    std::optional<FakeHttpReply> refusal(const FakeHttpRequest& request, FakeDojoRules::CallKind kind);
    void enterStep(Session& session, const FakeDojoStep& step);
    nlohmann::ordered_json* findIntent(const QString& id);
    Session* findSession(const QString& id);
    bool terminalBusy(const QString& terminalId) const;

    FakeHttpServer m_server;
    FakeDojoAccount m_account;
    QList<nlohmann::ordered_json> m_terminals;
    QHash<QString, std::pair<TerminalsAnswer, QString>> m_terminalAnswers;
    QList<FakeDojoStep> m_defaultScript;
    QList<QList<FakeDojoStep>> m_queuedScripts;
    bool m_captureBeforeCancel = false;
    QString m_intentPrefix = QStringLiteral("pi_");
    QString m_sessionPrefix = QStringLiteral("ts_");
    QList<nlohmann::ordered_json> m_intents;
    QList<Session> m_sessions;
    QStringList m_headerProblems;
};
