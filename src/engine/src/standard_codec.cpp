/*
 * Translates between EncodableValue trees and bytes, and builds method calls and replies from the
 * same pieces. A value is a tag byte followed by whatever content its type needs; ValueWriter
 * recurses through lists and maps, and readValue mirrors it with readList and readMap. A method
 * call is a name string and one argument value; a reply is a flag byte, then either a result or an
 * error's code, message and details. Decoding gives nullopt for unknown tags, truncated input and
 * leftover bytes, so the writing and reading halves must change together.
 */
#include <engine/standard_codec.h>

#include "byte_stream.h"

namespace engine {

namespace {

// These numbers are the wire format, so both ends of a channel must agree on them. A number
// without an entry here, such as 5, makes readValue fail.
enum Tag : uint8_t {
    NullTag = 0,
    TrueTag = 1,
    FalseTag = 2,
    Int32Tag = 3,
    Int64Tag = 4,
    Float64Tag = 6,
    StringTag = 7,
    ByteListTag = 8,
    ListTag = 12,
    MapTag = 13,
};

// Far deeper than any real message; a hostile one could otherwise exhaust the stack.
constexpr int maxNestingDepth = 256;

// The overload chosen for the C++ type decides the tag. Pass text as std::string: a bare char
// pointer would convert to bool and be written as TrueTag.
struct ValueWriter {
    ByteWriter& out;

    void operator()(std::monostate) { out.writeNumber(uint8_t(NullTag)); }
    void operator()(bool value) { out.writeNumber(uint8_t(value ? TrueTag : FalseTag)); }
    void operator()(int32_t value)
    {
        out.writeNumber(uint8_t(Int32Tag));
        out.writeNumber(value);
    }
    void operator()(int64_t value)
    {
        out.writeNumber(uint8_t(Int64Tag));
        out.writeNumber(value);
    }
    void operator()(double value)
    {
        out.writeNumber(uint8_t(Float64Tag));
        // The padding sits between the tag and the number; readValue has to skip it at the same
        // point, or everything after it is read shifted.
        out.writeAlignment(8);
        out.writeNumber(value);
    }
    void operator()(const std::string& value)
    {
        out.writeNumber(uint8_t(StringTag));
        out.writeSize(value.size());
        out.writeBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
    }
    void operator()(const ByteList& value)
    {
        out.writeNumber(uint8_t(ByteListTag));
        out.writeSize(value.size());
        out.writeBytes(value.data(), value.size());
    }
    void operator()(const EncodableList& value)
    {
        out.writeNumber(uint8_t(ListTag));
        out.writeSize(value.size());
        for (const EncodableValue& item : value)
            write(item);
    }
    // The size counts pairs, not values: a map of two entries writes 2 and then four values, each
    // key before its item.
    void operator()(const EncodableMap& value)
    {
        out.writeNumber(uint8_t(MapTag));
        out.writeSize(value.size());
        for (const auto& [key, item] : value) {
            write(key);
            write(item);
        }
    }
    // Unwraps a value and calls the overload for what it holds; lists and maps come back here for
    // their elements.
    void write(const EncodableValue& value) { std::visit(*this, value.variant()); }
};

// Declared ahead because readList and readMap call it for their elements and it calls them in
// turn.
std::optional<EncodableValue> readValue(ByteReader& in, int depth);

std::optional<EncodableValue> readList(ByteReader& in, int depth)
{
    size_t count = 0;
    // Every element takes at least one byte, so a count beyond the bytes left is a lie.
    if (!in.readSize(count) || count > in.remaining())
        return std::nullopt;
    EncodableList list;
    // The check above keeps this reservation in proportion to the bytes that really arrived.
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::optional<EncodableValue> item = readValue(in, depth + 1);
        if (!item)
            return std::nullopt;
        list.push_back(std::move(*item));
    }
    return EncodableValue(std::move(list));
}

std::optional<EncodableValue> readMap(ByteReader& in, int depth)
{
    size_t count = 0;
    // A pair takes at least two bytes, one tag for the key and one for the item. With 7 bytes
    // left, 7 / 2 = 3, so a count of 4 is refused before the loop starts.
    if (!in.readSize(count) || count > in.remaining() / 2)
        return std::nullopt;
    EncodableMap map;
    for (size_t i = 0; i < count; ++i) {
        std::optional<EncodableValue> key = readValue(in, depth + 1);
        if (!key)
            return std::nullopt;
        std::optional<EncodableValue> item = readValue(in, depth + 1);
        if (!item)
            return std::nullopt;
        // When a key occurs twice, the later item replaces the earlier one, so the map can end up
        // smaller than count.
        map.insert_or_assign(std::move(*key), std::move(*item));
    }
    return EncodableValue(std::move(map));
}

std::optional<EncodableValue> readValue(ByteReader& in, int depth)
{
    uint8_t tag = 0;
    // The outermost value has depth 0 and each list or map adds one: a value inside 256 lists is
    // still read, one inside 257 is refused.
    if (depth > maxNestingDepth || !in.readNumber(tag))
        return std::nullopt;
    switch (tag) {
    case NullTag:
        return EncodableValue();
    case TrueTag:
        return EncodableValue(true);
    case FalseTag:
        return EncodableValue(false);
    case Int32Tag: {
        int32_t value = 0;
        return in.readNumber(value) ? std::optional<EncodableValue>(value) : std::nullopt;
    }
    case Int64Tag: {
        int64_t value = 0;
        return in.readNumber(value) ? std::optional<EncodableValue>(value) : std::nullopt;
    }
    case Float64Tag: {
        double value = 0;
        return in.readAlignment(8) && in.readNumber(value) ? std::optional<EncodableValue>(value) : std::nullopt;
    }
    case StringTag:
    // Strings and byte lists share one layout, a size and then the raw bytes; the tag only decides
    // which type is built from them.
    case ByteListTag: {
        size_t size = 0;
        const uint8_t* start = nullptr;
        if (!in.readSize(size) || !in.readBytes(size, start))
            return std::nullopt;
        if (tag == StringTag)
            return EncodableValue(std::string(reinterpret_cast<const char*>(start), size));
        return EncodableValue(ByteList(start, start + size));
    }
    case ListTag:
        return readList(in, depth);
    case MapTag:
        return readMap(in, depth);
    default:
        return std::nullopt;
    }
}

// Reads a whole value of whatever type, then refuses it unless it is a string, so a null in this
// place fails as well.
std::optional<std::string> readString(ByteReader& in)
{
    std::optional<EncodableValue> value = readValue(in, 0);
    if (!value || !value->is<std::string>())
        return std::nullopt;
    return *value->getIf<std::string>();
}

}  // namespace

std::vector<uint8_t> StandardMessageCodec::encodeMessage(const EncodableValue& value)
{
    std::vector<uint8_t> message;
    ByteWriter out(message);
    ValueWriter{out}.write(value);
    return message;
}

std::optional<EncodableValue> StandardMessageCodec::decodeMessage(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    std::optional<EncodableValue> value = readValue(in, 0);
    // Bytes left over after a complete value mean the message is not what it claims to be, so the
    // value is dropped too.
    if (!value || !in.atEnd())
        return std::nullopt;
    return value;
}

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    std::vector<uint8_t> message;
    ByteWriter out(message);
    ValueWriter writer{out};
    // Calling the string overload directly gives the name its tag without wrapping it in an
    // EncodableValue first.
    writer(call.methodName());
    writer.write(call.arguments());
    return message;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const std::vector<uint8_t>& message)
{
    ByteReader in(message.data(), message.size());
    std::optional<std::string> name = readString(in);
    if (!name)
        return std::nullopt;
    // The arguments are not optional on the wire: a call without any carries a null value, and a
    // message ending after the name is refused.
    std::optional<EncodableValue> arguments = readValue(in, 0);
    if (!arguments || !in.atEnd())
        return std::nullopt;
    return MethodCall(std::move(*name), std::move(*arguments));
}

std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result)
{
    std::vector<uint8_t> reply;
    ByteWriter out(reply);
    // Even a null result makes a two-byte reply, this flag and NullTag, so success never looks
    // like the empty "not implemented" reply.
    out.writeNumber(uint8_t(0));
    ValueWriter{out}.write(result);
    return reply;
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                                              const EncodableValue& details)
{
    std::vector<uint8_t> reply;
    ByteWriter out(reply);
    ValueWriter writer{out};
    out.writeNumber(uint8_t(1));
    writer(code);
    // An empty message travels as null, and decodeEnvelope turns null back into an empty string,
    // so the round trip preserves it.
    if (message.empty())
        writer(std::monostate());
    else
        writer(message);
    writer.write(details);
    return reply;
}

std::optional<MethodEnvelope> StandardMethodCodec::decodeEnvelope(const std::vector<uint8_t>& reply)
{
    ByteReader in(reply.data(), reply.size());
    uint8_t flag = 0;
    if (!in.readNumber(flag))
        return std::nullopt;
    if (flag == 0) {
        std::optional<EncodableValue> result = readValue(in, 0);
        if (!result || !in.atEnd())
            return std::nullopt;
        return MethodEnvelope(std::move(*result));
    }
    if (flag != 1)
        return std::nullopt;
    std::optional<std::string> code = readString(in);
    // A missing code leaves message empty too, so the one check below covers both; reading on
    // after a failed code would start at the wrong byte.
    std::optional<EncodableValue> message = code ? readValue(in, 0) : std::nullopt;
    if (!message || !(message->isNull() || message->is<std::string>()))
        return std::nullopt;
    std::optional<EncodableValue> details = readValue(in, 0);
    if (!details || !in.atEnd())
        return std::nullopt;
    // Null when the message was sent as null; otherwise it points into message, which must outlive
    // its use below.
    const std::string* text = message->getIf<std::string>();
    return MethodEnvelope(MethodError{std::move(*code), text ? *text : std::string(), std::move(*details)});
}

}  // namespace engine
