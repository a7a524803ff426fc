#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

// One message of the Internet Printing Protocol as it travels in an HTTP body (RFC 8010): the
// version, the operation (a request) or the status (a response), the request id, the attributes
// group by group, and the document data that follows them in a print request.
struct IppMessage
{
    // Group delimiters and value tags of the few kinds the printing system's client reads.
    enum Tag : uint8_t {
        operationGroup = 0x01,
        jobGroup = 0x02,
        endOfAttributes = 0x03,
        printerGroup = 0x04,
        integer = 0x21,
        boolean = 0x22,
        enumeration = 0x23,
        text = 0x41,
        name = 0x42,
        keyword = 0x44,
        uri = 0x45,
        charset = 0x47,
        naturalLanguage = 0x48,
        mimeMediaType = 0x49,
    };

    struct Attribute
    {
        uint8_t group = operationGroup;
        uint8_t valueTag = text;
        QByteArray name;
        QList<QByteArray> values;  // as encoded: integers and enums in four bytes, big-endian
    };

    uint16_t version = 0x0200;
    uint16_t code = 0;  // the operation of a request, the status of a response
    int32_t requestId = 0;
    QList<Attribute> attributes;
    QByteArray data;

    // None when the bytes are not a whole IPP message.
    static std::optional<IppMessage> parse(const QByteArray& bytes);
    QByteArray serialize() const;

    // The first value of the attribute of that name in any group; empty when it has none.
    QByteArray value(const QByteArray& attributeName) const;
    // The value of an integer, enum or boolean attribute; none when absent.
    std::optional<int32_t> number(const QByteArray& attributeName) const;

    // A response to this request with the status, carrying the charset and language every
    // response starts with.
    IppMessage response(uint16_t status) const;
    void add(uint8_t group, uint8_t valueTag, const QByteArray& attributeName, const QByteArray& value);
    void addNumber(uint8_t group, uint8_t valueTag, const QByteArray& attributeName, int32_t value);
};
