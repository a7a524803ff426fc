#include "core/backend/http_exchange.h"

#include "core/backend/http_client_factory.h"
#include "core/base/delete_later.h"
#include "core/base/transport_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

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

QNetworkReply* send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, HttpTraffic traffic)
{
    QNetworkAccessManager* client = traffic == HttpTraffic::Pictures ? MyHttpOverrides::pictureClient()
                                                                     : MyHttpOverrides::client();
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
                                       Clock::Duration limit, qint64 maxBodyBytes, HttpTraffic traffic)
{
    refuseUnsafeHeaders(request);
    QCoro::Task<> authorities = MyHttpOverrides::untilAuthoritiesRead();
    co_await std::move(authorities);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(send(request, verb, body, traffic));
    // The HTTP client reads on its own thread, ahead of this one: a body that never ends would pile
    // up without bound while this thread is busy elsewhere. It reads no further than one byte past
    // the limit once told so, and it hears of it only after the request has started, which the
    // reply does on this thread's next turn: hence a call queued behind that start.
    QMetaObject::invokeMethod(reply.get(), [maxBodyBytes, r = reply.get()] { r->setReadBufferSize(maxBodyBytes + 1); },
                              Qt::QueuedConnection);
    QByteArray received;
    bool timedOut = false;
    bool overLimit = false;
    // The context of every connection below: they end with this exchange.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    const auto refuse = [&overLimit, &received, r = reply.get()] {
        overLimit = true;
        received.clear();
        r->abort();
    };
    const auto take = [&overLimit, &received, maxBodyBytes, refuse, r = reply.get()] {
        if (overLimit)
            return;
        received += r->readAll();
        if (received.size() > maxBodyBytes)
            refuse();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &limitTimer, [&overLimit, maxBodyBytes, refuse, r = reply.get()] {
        if (!overLimit && r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBodyBytes)
            refuse();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &limitTimer, take);
    limitTimer.start(Clock::realDuration(limit));
    co_await qCoro(reply.get()).waitForFinished();
    limitTimer.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (overLimit && !timedOut)
        co_return HttpResponse{status, {}, true};
    const QNetworkReply::NetworkError error = reply->error();
    // Errors from ContentAccessDenied on are the server's own answer, not a transport failure.
    if (!timedOut && status != 0 && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied)) {
        take();
        if (overLimit)
            co_return HttpResponse{status, {}, true};
        co_return HttpResponse{status, std::move(received)};
    }
    throw TransportError::fromReply(*reply, timedOut);
}
