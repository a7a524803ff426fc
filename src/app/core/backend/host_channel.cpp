#include "core/backend/host_channel.h"

#include <engine/method_channel.h>
#include <engine/method_result.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace {

engine::BinaryMessenger* hostMessenger = nullptr;

// The answer of one call, filled by the channel's result callbacks or by its time limit.
struct CallState {
    std::optional<engine::EncodableValue> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QPointer<QTimer> limit;

    bool done() const { return value || error; }

    void finishWith(std::optional<engine::EncodableValue> answer, std::exception_ptr failure)
    {
        // The first of the answer and the time limit counts.
        if (done())
            return;
        value = std::move(answer);
        error = std::move(failure);
        // Later, not now: the time limit's own signal may be what finishes the call.
        if (limit)
            limit->deleteLater();
        if (waiter)
            std::exchange(waiter, nullptr).resume();
    }
};

// Awaits the answer of a call already sent; replies arrive through the event loop.
struct PendingCall {
    std::shared_ptr<CallState> state;

    bool await_ready() const { return state->done(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    engine::EncodableValue await_resume() const
    {
        if (state->error)
            std::rethrow_exception(state->error);
        return *state->value;
    }
};

HostChannelError notImplemented(const std::string& channel, const std::string& method)
{
    return HostChannelError(QStringLiteral("NOT_IMPLEMENTED"),
                            QStringLiteral("No implementation found for method %1 on channel %2")
                                .arg(QString::fromStdString(method), QString::fromStdString(channel)));
}

}  // namespace

HostChannelError::HostChannelError(const QString& code, const QString& message)
    : std::runtime_error((message.isEmpty() ? code : message).toStdString()), m_code(code), m_message(message)
{
}

void HostChannel::setMessenger(engine::BinaryMessenger* messenger)
{
    hostMessenger = messenger;
}

QCoro::Task<engine::EncodableValue> HostChannel::invokeMethod(std::string channel, std::string method,
                                                              engine::EncodableValue arguments, Clock::Duration limit,
                                                              QString timedOutText)
{
    if (!hostMessenger)
        throw notImplemented(channel, method);
    auto state = std::make_shared<CallState>();
    // The timer belongs to the application, not to this frame: it may resume the frame, which
    // must not delete the timer that is calling it. It goes when the call ends.
    auto* limitTimer = new QTimer(QCoreApplication::instance());
    limitTimer->setSingleShot(true);
    state->limit = limitTimer;
    QObject::connect(limitTimer, &QTimer::timeout, limitTimer, [state, timedOutText] {
        state->finishWith(std::nullopt,
                          std::make_exception_ptr(HostChannelError(QStringLiteral("TIMEOUT"), timedOutText)));
    });
    limitTimer->start(Clock::realDuration(limit));
    engine::MethodChannel(hostMessenger, channel)
        .invokeMethod(method, arguments,
                      std::make_unique<engine::MethodResultFunctions>(
                          [state](const engine::EncodableValue& value) { state->finishWith(value, nullptr); },
                          [state](const std::string& code, const std::string& message, const engine::EncodableValue&) {
                              state->finishWith(std::nullopt, std::make_exception_ptr(HostChannelError(
                                                                  QString::fromStdString(code), QString::fromStdString(message))));
                          },
                          [state, channel, method] {
                              state->finishWith(std::nullopt, std::make_exception_ptr(notImplemented(channel, method)));
                          }));
    // Named before it is awaited: GCC 12 destroys a braced temporary inside a co_await twice,
    // which would let the state go while the time limit still holds it.
    PendingCall pending{state};
    co_return co_await pending;
}
