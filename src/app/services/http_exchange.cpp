/*
 * Sends one HTTP request and waits for its reply within a time limit. Any answer from the server
 * is returned with its status and body, error statuses included; a timeout or transport failure is
 * thrown as TransportError.
 */
#include "services/http_exchange.h"

#include "services/http_client_factory.h"
#include "utils/transport_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

// Qt requires a reply to be released through the event loop, not deleted directly while its
// signals may still be running.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<HttpResponse> httpExchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                       Clock::Duration limit)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        MyHttpOverrides::client()->sendCustomRequest(request, verb, body));
    bool timedOut = false;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        // Set before abort(), which emits finished() at once and may resume the waiting coroutine.
        timedOut = true;
        r->abort();
    });
    limitTimer.start(Clock::realDuration(limit));
    co_await qCoro(reply.get()).waitForFinished();
    limitTimer.stop();

    // Without an HTTP response the attribute is unset and reads as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Errors from ContentAccessDenied on are the server's own answer, not a transport failure.
    if (!timedOut && status != 0 && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied))
        co_return HttpResponse{status, reply->readAll()};
    throw TransportError::fromReply(*reply, timedOut);
}
