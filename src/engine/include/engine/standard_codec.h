#pragma once

#include <engine/encodable_value.h>
#include <engine/method_call.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// The standard binary message codec: one type byte per value, sizes as one byte below 254, else
// 254 and a uint16 or 255 and a uint32, numbers little endian, doubles 8-byte aligned from the
// start of the message. Decoding never reads past the end: a malformed or truncated message, a
// type this side does not carry, or trailing bytes give an empty result.
class StandardMessageCodec
{
public:
    static std::vector<uint8_t> encodeMessage(const EncodableValue& value);
    static std::optional<EncodableValue> decodeMessage(const uint8_t* data, size_t size);
    static std::optional<EncodableValue> decodeMessage(const std::vector<uint8_t>& message)
    {
        return decodeMessage(message.data(), message.size());
    }
};

// The error half of a reply envelope. An empty message travels as null and comes back empty.
struct MethodError {
    std::string code;
    std::string message;
    EncodableValue details;
};

// A decoded reply: the success value or the error.
using MethodEnvelope = std::variant<EncodableValue, MethodError>;

// The standard method codec on top of the message codec: a call is the method name followed by
// its argument; a reply is 0 and the value, or 1 and code, message and details. The empty reply
// (no bytes at all) means "not implemented" and is the channel's affair, not an envelope.
class StandardMethodCodec
{
public:
    static std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
    static std::optional<MethodCall> decodeMethodCall(const std::vector<uint8_t>& message);

    static std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue& result);
    static std::vector<uint8_t> encodeErrorEnvelope(const std::string& code, const std::string& message,
                                                    const EncodableValue& details);
    static std::optional<MethodEnvelope> decodeEnvelope(const std::vector<uint8_t>& reply);
};

}  // namespace engine
