#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Answers one message; an empty answer means "no handler" / "not implemented".
using BinaryReply = std::function<void(const std::vector<uint8_t>& reply)>;
using BinaryMessageHandler =
    std::function<void(const std::vector<uint8_t>& message, BinaryReply reply)>;

// Carries encoded messages between the app and the host's plug-ins, by channel name. Used on the
// main thread only.
class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;

    // Sends a message to the handler of a channel; reply, when given, receives the answer.
    virtual void send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply = {}) = 0;
    // Sets or, with an empty handler, removes the handler of a channel.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace engine
