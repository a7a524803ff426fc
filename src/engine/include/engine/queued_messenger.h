#pragma once

#include <engine/binary_messenger.h>

#include <memory>

namespace engine {

// The engine's messenger. Messages and replies travel through the event loop: a send never runs
// the handler before it returns, and a reply never runs the sender's callback inside the handler.
// A message to a channel without a handler gets the empty reply. A reply is delivered once; a
// second reply to the same message is dropped with a warning. Whatever is still queued when the
// messenger goes is dropped.
class QueuedMessenger final : public BinaryMessenger
{
public:
    QueuedMessenger();
    ~QueuedMessenger() override;
    QueuedMessenger(const QueuedMessenger&) = delete;
    QueuedMessenger& operator=(const QueuedMessenger&) = delete;

    void send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply = {}) override;
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

}  // namespace engine
