#pragma once

#include <QString>

#include <stdexcept>

// A Teya call that failed for a reason Teya or its reply gave; the text is the one to show.
// Transport failures are not these: they reach callers as TransportError.
class TeyaError : public std::runtime_error
{
public:
    explicit TeyaError(const QString& text, const QString& code = {}) : std::runtime_error(text.toStdString()), m_code(code) {}

    // Teya's OAuth error code ("expired_token", ...) where the reply gave one; its text may be a
    // description that does not name it.
    QString code() const { return m_code; }

private:
    QString m_code;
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
