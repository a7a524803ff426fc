#pragma once

#include <QString>

#include <stdexcept>

// A Teya call that failed for a reason Teya or its reply gave; the text is the one to show.
// Transport failures are not these: they reach callers as TransportError.
class TeyaError : public std::runtime_error
{
public:
    explicit TeyaError(const QString& text, const QString& code = {}, int httpStatus = 0)
        : std::runtime_error(text.toStdString()), m_code(code), m_httpStatus(httpStatus)
    {
    }

    // Teya's OAuth error code ("expired_token", ...) where the reply gave one; its text may be a
    // description that does not name it.
    QString code() const { return m_code; }
    // The reply's HTTP status where Teya answered; 0 for a reply that could not be read.
    int httpStatus() const { return m_httpStatus; }

private:
    QString m_code;
    int m_httpStatus = 0;
};

// Teya refuses the client-credentials grant for this client: the set-up switches to the device login.
class TeyaUnauthorizedClientException : public std::runtime_error
{
public:
    explicit TeyaUnauthorizedClientException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};

// Neither the stored token nor a refresh gives an access token: staff must set Teya up again.
class TeyaReAuthRequiredException : public std::runtime_error
{
public:
    TeyaReAuthRequiredException() : std::runtime_error("Teya session expired. Please re-configure in Control Panel.") {}
};
