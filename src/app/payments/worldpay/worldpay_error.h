#pragma once

#include <QString>

#include <stdexcept>

// A failure of a Worldpay exchange that is not the transport's (those are TransportError): typed,
// so that callers decide by its kind and never by words or numbers in its text.
class WorldpayError : public std::runtime_error
{
public:
    enum class Kind {
        accessDenied,    // Worldpay refused the licence key or the terminal
        refused,         // an ERROR frame or an error message for any other reason
        invalidReply,    // a reply without the expected content
        connectionLost,  // the connection ended before the exchange had its outcome
        invalidInput,    // a setting that cannot go into a frame or the address
        noResult,        // the sale's time limit passed without its result
        cancelled,       // the sale was given up before its request went out
        notRecorded,     // the journal could not write the sale down, so its request never went out
    };

    // outcomeUncertain: the sale had been sent, so the card may have been charged.
    WorldpayError(Kind kind, const QString& message, bool outcomeUncertain = false);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    bool outcomeUncertain() const { return m_outcomeUncertain; }

    // The kind of an ERROR frame or an upgrade refusal: access denied when the provider says so
    // in words or by the status 401 or 403 at the start of its text, refused otherwise.
    static Kind kindOfRefusal(const QString& text);

private:
    Kind m_kind;
    QString m_message;
    bool m_outcomeUncertain;
};
