/*
 * Turns the bytes of an IPP body into an IppMessage and back, and builds replies. parse() walks
 * the attribute groups with bounds checks and keeps what follows them as document data;
 * serialize() writes the same layout. A server would parse a request, read it through value() and
 * number(), start the reply with response(), extend it with add() and addNumber(), then serialize
 * it. Attributes stay in one flat list whose order decides the groups on the wire.
 */
#include "ipp_message.h"

#include <QtEndian>

namespace {

// The value tags below 0x10 delimit the groups.
bool isDelimiter(uint8_t tag)
{
    return tag < 0x10;
}

QByteArray bigEndian16(uint16_t value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(int32_t value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

}  // namespace

// The smallest message is nine bytes: version, code and request id take eight, and the end tag
// takes one. Input that runs out before that end tag gives none, as does a length that reaches
// past the end of the bytes.
std::optional<IppMessage> IppMessage::parse(const QByteArray& bytes)
{
    if (bytes.size() < 9)
        return std::nullopt;
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    IppMessage message;
    message.version = qFromBigEndian<uint16_t>(raw);
    message.code = qFromBigEndian<uint16_t>(raw + 2);
    message.requestId = qFromBigEndian<int32_t>(raw + 4);
    qsizetype position = 8;
    // Zero means no group has begun; a value that arrives before the first delimiter makes the
    // message invalid.
    uint8_t group = 0;
    const auto take16 = [&](uint16_t& value) {
        if (position + 2 > bytes.size())
            return false;
        value = qFromBigEndian<uint16_t>(raw + position);
        position += 2;
        return true;
    };
    while (position < bytes.size()) {
        const uint8_t tag = raw[position++];
        if (tag == endOfAttributes) {
            // Everything after the end tag is the document, taken as it stands, so bytes in it
            // that look like tags are not parsed.
            message.data = bytes.mid(position);
            return message;
        }
        if (isDelimiter(tag)) {
            group = tag;
            continue;
        }
        uint16_t nameLength = 0;
        uint16_t valueLength = 0;
        if (group == 0 || !take16(nameLength) || position + nameLength > bytes.size())
            return std::nullopt;
        const QByteArray attributeName = bytes.mid(position, nameLength);
        position += nameLength;
        if (!take16(valueLength) || position + valueLength > bytes.size())
            return std::nullopt;
        const QByteArray value = bytes.mid(position, valueLength);
        position += valueLength;
        // A value without a name is one more value of the attribute before it.
        if (attributeName.isEmpty() && !message.attributes.isEmpty())
            message.attributes.last().values.append(value);
        else if (attributeName.isEmpty())
            return std::nullopt;
        else
            message.attributes.append({group, tag, attributeName, {value}});
    }
    return std::nullopt;
}

// A delimiter is written when the group differs from the previous attribute's, so attributes of
// one group must be added next to each other to share it. Lengths travel in two bytes, so names
// and values must stay below 65536 bytes.
QByteArray IppMessage::serialize() const
{
    QByteArray bytes = bigEndian16(version) + bigEndian16(code) + bigEndian32(requestId);
    uint8_t group = 0;
    for (const Attribute& attribute : attributes) {
        if (attribute.group != group) {
            group = attribute.group;
            bytes += char(group);
        }
        for (qsizetype i = 0; i < attribute.values.size(); ++i) {
            // Further values carry an empty name, which parse() reads as belonging to the
            // attribute before.
            const QByteArray attributeName = i == 0 ? attribute.name : QByteArray();
            bytes += char(attribute.valueTag);
            bytes += bigEndian16(uint16_t(attributeName.size())) + attributeName;
            bytes += bigEndian16(uint16_t(attribute.values[i].size())) + attribute.values[i];
        }
    }
    bytes += char(endOfAttributes);
    return bytes + data;
}

QByteArray IppMessage::value(const QByteArray& attributeName) const
{
    for (const Attribute& attribute : attributes) {
        if (attribute.name == attributeName && !attribute.values.isEmpty())
            return attribute.values.first();
    }
    return {};
}

// The length alone chooses the reading, not the value tag: one byte gives 0 or 1, four bytes give
// a big-endian integer (00 00 00 2A is 42), and other lengths, an absent attribute's included,
// give none.
std::optional<int32_t> IppMessage::number(const QByteArray& attributeName) const
{
    const QByteArray bytes = value(attributeName);
    if (bytes.size() == 1)
        return bytes[0] != 0;
    if (bytes.size() != 4)
        return std::nullopt;
    return qFromBigEndian<int32_t>(bytes.constData());
}

// Version and request id are copied from the request, so the client can match the reply to it. IPP
// wants the charset first and the language second; attributes added later land behind them.
IppMessage IppMessage::response(uint16_t status) const
{
    IppMessage response;
    response.version = version;
    response.code = status;
    response.requestId = requestId;
    response.add(operationGroup, charset, "attributes-charset", "utf-8");
    response.add(operationGroup, naturalLanguage, "attributes-natural-language", "en");
    return response;
}

void IppMessage::add(uint8_t group, uint8_t valueTag, const QByteArray& attributeName, const QByteArray& value)
{
    attributes.append({group, valueTag, attributeName, {value}});
}

// A boolean is encoded in one byte and the other number kinds in four, the two sizes that number()
// reads back.
void IppMessage::addNumber(uint8_t group, uint8_t valueTag, const QByteArray& attributeName, int32_t value)
{
    add(group, valueTag, attributeName, valueTag == boolean ? QByteArray(1, char(value != 0)) : bigEndian32(value));
}
