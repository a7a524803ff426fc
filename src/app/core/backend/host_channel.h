#pragma once

#include <engine/binary_messenger.h>
#include <engine/encodable_value.h>

#include "core/base/clock.h"

#include <QString>

#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

// An answer of a host channel that is not success: the host's error reply (code and message), no
// handler for the method ("NOT_IMPLEMENTED"), or no answer within the caller's time limit
// ("TIMEOUT"). The text is the message, or the code without one.
class HostChannelError : public std::runtime_error
{
public:
    HostChannelError(const QString& code, const QString& message);

    QString code() const { return m_code; }
    QString message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// The app's end of the host's method channels, over the engine's messenger that the app entry
// hands in. Calls are made and answered on the UI thread.
class HostChannel
{
public:
    static void setMessenger(engine::BinaryMessenger* messenger);

    // Calls the method with the standard method codec and waits for the answer, at most `limit`
    // of kiosk time: a host that hangs must not hold the kiosk. Throws HostChannelError when the
    // answer is not success (also when no messenger was set), and HostChannelError "TIMEOUT" with
    // timedOutText when none came in time; a later answer is dropped.
    static QCoro::Task<engine::EncodableValue> invokeMethod(std::string channel, std::string method,
                                                            engine::EncodableValue arguments, Clock::Duration limit,
                                                            QString timedOutText);
};
