#include "core/backend/http_exchange.h"

#include "core/backend/http_client_factory.h"
#include "core/base/transport_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// A request body that can be read only once. The HTTP client quietly sends a request again when
// its connection closes before any reply; for a body it cannot rewind it reports the failure
// instead, so a change that may have reached the server is never applied twice.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

void refuseUnsafeHeaders(const QNetworkRequest& request)
{
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        const bool control = std::any_of(value.cbegin(), value.cend(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        });
        if (control)
            throw UnsafeHeaderError("the " + name.toStdString() + " header holds a control character; not sent");
    }
}

QNetworkReply* send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body)
{
    QNetworkAccessManager* client = MyHttpOverrides::client();
    if (verb == "GET")
        return client->sendCustomRequest(request, verb, body);
    // A redirect answers a change with a refusal: followed, a POST would come back as a GET.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* device = new OneShotBody(body, nullptr);
    QNetworkReply* reply = client->sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

}  // namespace

QCoro::Task<HttpResponse> httpExchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                       Clock::Duration limit, qint64 maxBodyBytes)
{
    refuseUnsafeHeaders(request);
    QCoro::Task<> authorities = MyHttpOverrides::untilAuthoritiesRead();
    co_await std::move(authorities);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(send(request, verb, body));
    // The HTTP client reads ahead of the UI thread without bound: a body that never ends would pile
    // up in memory while this thread is busy. Read no further than one byte past the limit, which
    // is the byte that tells the body is over it.
    reply->setReadBufferSize(maxBodyBytes + 1);
    bool timedOut = false;
    bool overLimit = false;
    // The context of every connection below: they end with this exchange.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    const auto stopWhenOver = [&overLimit, maxBodyBytes, r = reply.get()](qint64 received) {
        const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (overLimit || (received <= maxBodyBytes && announced <= maxBodyBytes))
            return;
        overLimit = true;
        r->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &limitTimer, [stopWhenOver] { stopWhenOver(0); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &limitTimer,
                     [stopWhenOver](qint64 received, qint64) { stopWhenOver(received); });
    limitTimer.start(Clock::realDuration(limit));
    co_await qCoro(reply.get()).waitForFinished();
    limitTimer.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (overLimit && !timedOut)
        co_return HttpResponse{status, {}, true};
    const QNetworkReply::NetworkError error = reply->error();
    // Errors from ContentAccessDenied on are the server's own answer, not a transport failure.
    if (!timedOut && status != 0 && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied))
        co_return HttpResponse{status, reply->readAll()};
    throw TransportError::fromReply(*reply, timedOut);
}
