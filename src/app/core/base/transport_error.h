#pragma once

#include <QNetworkReply>
#include <QString>

#include <stdexcept>

// A failure of the transport under a backend or provider call, typed so that "offline" is decided
// from what happened, never guessed from a message.
class TransportError : public std::runtime_error
{
public:
    enum class Kind {
        Network,     // no usable connection: lookup, refused, reset, closed, unreachable
        Timeout,     // the time limit passed before the reply was complete
        Tls,         // the secure connection could not be set up or the certificate was refused
        HttpStatus,  // the server answered with a status that is not success
    };

    TransportError(Kind kind, const QString& message, int httpStatus = 0, bool neverSent = false);

    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_httpStatus; }
    QString message() const { return m_message; }
    // True when the request surely never reached the server (lookup failed, connection refused,
    // handshake failed): only then may a request that changes state be sent again.
    bool neverSent() const { return m_neverSent; }
    // Network, time-out and TLS failures mean the kiosk cannot reach its peer.
    bool isConnectivity() const { return m_kind != Kind::HttpStatus; }

    // The typed failure of a finished reply; Kind::HttpStatus when the transport worked but the
    // status is not 2xx. timedOut tells a reply aborted by the caller's time limit.
    static TransportError fromReply(const QNetworkReply& reply, bool timedOut);

private:
    Kind m_kind;
    QString m_message;
    int m_httpStatus;
    bool m_neverSent;
};
