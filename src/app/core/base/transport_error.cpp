/*
 * Turns a finished reply into one typed failure. The caller's time limit is weighed first, then
 * Qt's error code, and the HTTP status last, when the code names none of the listed connection
 * failures. Lookup, refusal and handshake failures alone set neverSent.
 */
#include "core/base/transport_error.h"

TransportError::TransportError(Kind kind, const QString& message, int httpStatus, bool neverSent)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message)
    , m_httpStatus(httpStatus)
    , m_neverSent(neverSent)
{
}

TransportError TransportError::fromReply(const QNetworkReply& reply, bool timedOut)
{
    // Must come before the switch: an aborted reply reports OperationCanceledError, which would
    // turn the time-out into Kind::Network.
    if (timedOut)
        return {Kind::Timeout, QStringLiteral("TimeoutException: the request timed out")};

    // Without a response the attribute is an invalid variant, so status is 0.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::Network, QStringLiteral("SocketException: ") + reply.errorString(), 0, true};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::Tls, QStringLiteral("HandshakeException: ") + reply.errorString(), 0, true};
    case QNetworkReply::TimeoutError:
        return {Kind::Timeout, QStringLiteral("TimeoutException: ") + reply.errorString()};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError:
        return {Kind::Network, QStringLiteral("SocketException: ") + reply.errorString()};
    default:
        break;
    }
    // A 404 arrives as ContentNotFoundError, passes through default and becomes "HTTP 404".
    if (status != 0 && (status < 200 || status > 299))
        return {Kind::HttpStatus, QStringLiteral("HTTP %1").arg(status), status};
    // With status 0 or 2xx, an unlisted error counts as Network, hence as connectivity.
    return {Kind::Network, QStringLiteral("SocketException: ") + reply.errorString()};
}
