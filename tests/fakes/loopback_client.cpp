/*
 * Sends HTTP requests to a fake server and turns each answer into a plain LoopbackReply. start()
 * returns while the request is still running, finish() waits for it and frees it, and send() does
 * both. rawExchange() goes past QNetworkAccessManager and writes the given bytes to a socket as
 * they are. All waits run the event loop, which a server on the same thread needs in order to
 * answer.
 */
#include "loopback_client.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>

namespace {

constexpr int kWaitMs = 10000;

}  // namespace

nlohmann::ordered_json LoopbackReply::json() const
{
    // The last argument turns exceptions off, so a body that is no JSON gives a discarded value.
    return nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
}

LoopbackClient::LoopbackClient(QUrl origin, QSslConfiguration tls) : m_origin(std::move(origin)), m_tls(std::move(tls)) {}

QNetworkReply* LoopbackClient::start(const QByteArray& method, const QString& target, const QByteArray& body,
                                     const Headers& headers)
{
    // The target is appended as text and parsed strictly, so its percent-encoding stays as
    // written: "%2B" is not turned into "+".
    QNetworkRequest request(QUrl(m_origin.toString() + target, QUrl::StrictMode));
    request.setSslConfiguration(m_tls);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return m_manager.sendCustomRequest(request, method, body);
}

LoopbackReply LoopbackClient::send(const QByteArray& method, const QString& target, const QByteArray& body,
                                   const Headers& headers)
{
    return finish(start(method, target, body, headers));
}

LoopbackReply LoopbackClient::finish(QNetworkReply* reply)
{
    // A reply that has already finished sends no further signal, and waiting for one would cost
    // the full ten seconds.
    if (!reply->isFinished())
        QSignalSpy(reply, &QNetworkReply::finished).wait(kWaitMs);
    LoopbackReply result;
    result.error = reply->error();
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // An aborted reply is closed, and reading from it would only raise a warning.
    if (reply->isOpen())
        result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

QByteArray rawExchange(quint16 port, const QByteArray& request)
{
    // The fake runs on this thread's event loop, so the wait must keep that loop turning.
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&socket, &answer] { answer += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    // The answer counts as complete when the server closes, so a request should ask for
    // "Connection: close" or this waits out the limit.
    closed.wait(kWaitMs);
    return answer + socket.readAll();
}
