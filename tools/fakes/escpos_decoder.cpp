/*
 * Walks an ESC/POS stream from front to back and writes it out as text. Bytes that print are added
 * as characters; at any other byte, command names the command starting there and says how many
 * bytes to skip, so operands don't show up as text. Each step takes at least one byte, so the walk
 * ends even on unknown or cut-off input.
 */
#include "escpos_decoder.h"

#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace {

QString hex(uchar byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

QString printMode(uchar mode)
{
    if (mode == 0)
        return QStringLiteral("normal");
    QStringList parts;
    if (mode & 32)
        parts << QStringLiteral("wide");
    if (mode & 16)
        parts << QStringLiteral("tall");
    if (mode & 8)
        parts << QStringLiteral("bold");
    // A bit without a name here adds the whole mode byte after the named parts: 56 gives "wide
    // tall bold", 57 gives "wide tall bold 0x39".
    if (mode & ~(8 | 16 | 32))
        parts << hex(mode);
    return parts.join(QLatin1Char(' '));
}

QString alignment(uchar value)
{
    switch (value) {
    case 0: return QStringLiteral("left");
    case 1: return QStringLiteral("centre");
    case 2: return QStringLiteral("right");
    default: return hex(value);
    }
}

// What code table 16 (Windows-1252) prints for a byte from 128 to 159, by the system's own
// character tables; none for the bytes the table leaves empty.
std::optional<QChar> windows1252High(uchar byte)
{
    QStringDecoder decoder("windows-1252");
    const char raw = char(byte);
    const QString text = decoder.decode(QByteArrayView(&raw, 1));
    // A decoder may pass an unassigned byte through as the control character of the same number,
    // such as 0x81 to U+0081; that counts as no character too.
    if (decoder.hasError() || text.size() != 1 || text[0] == QChar::ReplacementCharacter
        || (text[0].unicode() >= 0x80 && text[0].unicode() < 0xA0))
        return std::nullopt;
    return text[0];
}

// The tag of the command starting at `at` and how many bytes it takes; an unknown command is its
// first byte alone.
std::pair<QString, int> command(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype offset) -> int {
        // Past the end this gives -1, which no real byte equals.
        return at + offset < bytes.size() ? uchar(bytes[at + offset]) : -1;
    };
    const int lead = byte(0);
    const int code = byte(1);
    const int value = byte(2);
    if (lead == 27 && code == '@')
        return {QStringLiteral("init"), 2};
    if (lead == 28 && code == '.')
        return {QStringLiteral("kanji off"), 2};
    if (lead == 29 && code == 'V' && value == 65 && byte(3) >= 0)
        return {QStringLiteral("cut %1").arg(byte(3)), 4};
    // The two-byte commands are matched above this line so that one ending the stream is still
    // recognised. Those below need an operand.
    if (value < 0)
        return {hex(uchar(lead)), 1};
    if (lead == 27) {
        switch (code) {
        case 't': return {QStringLiteral("codepage %1").arg(value), 3};
        case 'a': return {QStringLiteral("align ") + alignment(uchar(value)), 3};
        case '!': return {QStringLiteral("mode ") + printMode(uchar(value)), 3};
        case 'E': return {value ? QStringLiteral("bold on") : QStringLiteral("bold off"), 3};
        case '3': return {QStringLiteral("spacing %1").arg(value), 3};
        case 'M': return {value ? QStringLiteral("font B") : QStringLiteral("font A"), 3};
        }
    }
    // The high four bits give the first factor and the low four the second, each stored less one:
    // 0x21 is "size 3x2".
    if (lead == 29 && code == '!')
        return {QStringLiteral("size %1x%2").arg((value >> 4) + 1).arg((value & 15) + 1), 3};
    return {hex(uchar(lead)), 1};
}

}  // namespace

QString decodeEscPosToText(const QByteArray& bytes)
{
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        const auto byte = uchar(bytes[at]);
        if (byte == '\n' || (byte >= 32 && byte < 127) || byte >= 160) {
            // Windows-1252 and Latin-1 agree from 160 on.
            text += QChar(byte);
            ++at;
            continue;
        }
        if (const std::optional<QChar> high = byte >= 128 ? windows1252High(byte) : std::nullopt) {
            text += *high;
            ++at;
            continue;
        }
        const auto [tag, length] = command(bytes, at);
        text += QLatin1Char('{') + tag + QLatin1Char('}');
        at += length;
    }
    return text;
}

QString decodeEscPosToText(const std::vector<unsigned char>& bytes)
{
    // The size is passed along because a job can hold zero bytes, as in an operand of 0.
    return decodeEscPosToText(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}
