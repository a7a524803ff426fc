#pragma once

#include "fake_http_reply.h"
#include "fake_http_request.h"

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

class QTcpSocket;

#include <functional>
#include <memory>

// A small HTTP/1.1 server that every fake shares: routes by method and path, keeps a journal of what
// it received, and can be told to misbehave per route. It listens on 127.0.0.1 only, over TLS when
// given a certificate. Everything runs on the thread's event loop, beside the code under test.
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<FakeHttpReply(const FakeHttpRequest&)>;
    // Turns a route's answer into what the server does instead (send it changed, drop, stall...).
    using Rewrite = std::function<FakeFault(const FakeHttpRequest&, FakeHttpReply)>;
    using Match = std::function<bool(const FakeHttpRequest&)>;
    static constexpr int kUntilCleared = -1;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Port 0 takes a free port. A configuration with a local certificate serves HTTPS.
    bool listen(quint16 port = 0, const QSslConfiguration& tls = {});
    quint16 port() const;
    QUrl origin() const;
    QString errorString() const;

    // A path ending in "/" also serves every path below it.
    void route(const QByteArray& method, const QString& path, Handler handler);

    // Applies to the next `times` requests whose path matches (by the route rule), then lapses.
    // Faults for one path queue up in the order given.
    void injectFault(const QString& path, const FakeFault& fault, int times = kUntilCleared);
    // The same for the requests the match picks, where a path cannot single them out (a call named
    // by its method and the shape of its path, whatever id it carries).
    void injectFault(Match match, const FakeFault& fault, int times = kUntilCleared);
    void clearFaults();
    // Every answer of a route passes through the rewrite, unless an injected fault applies; an
    // empty one ends it.
    void setRewrite(Rewrite rewrite);

    QList<FakeHttpRequest> journal() const;
    void clearJournal();

signals:
    void requestReceived(const FakeHttpRequest& request);
    // A route has handled the request: what it changed is done, and its answer not yet sent.
    void routeRan(const FakeHttpRequest& request);
    // The answer to the request has been handed to its connection; a fault that loses, drops or
    // stalls the answer sends none.
    void answered(const FakeHttpRequest& request);

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct PendingFault
    {
        Match match;
        FakeFault fault;
        int remaining = kUntilCleared;
    };
    class Listener;
    class Connection;

    void acceptConnections();
    void serve(Connection* connection);
    // False when the connection ends with this request.
    bool respond(Connection* connection, const FakeHttpRequest& request, const FakeFault& fault);
    std::optional<FakeFault> takeFault(const FakeHttpRequest& request);
    FakeHttpReply answer(const FakeHttpRequest& request);
    // Writes a body that never ends, as long as the peer reads it.
    static void streamForever(QTcpSocket* socket, const FakeHttpReply& head);

    std::unique_ptr<Listener> m_listener;
    bool m_tls = false;
    QList<Route> m_routes;
    QList<PendingFault> m_faults;
    Rewrite m_rewrite;
    QList<FakeHttpRequest> m_journal;
};
