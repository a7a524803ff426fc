/*
 * Builds ESC/POS byte streams: commands are appended as raw bytes, and text passes through an
 * encoder that lets no control character but LF reach the printer. The document methods append to
 * one buffer and return the document, so calls chain and their order is the order on paper. Modes
 * such as alignment or emphasis stay on until a later call changes them.
 */
#include "printing/escpos.h"

namespace {

constexpr char esc = 27;
constexpr char fs = 28;
constexpr char gs = 29;
constexpr char lf = 10;

// Windows-1252 from 0x80 to 0x9F; 0 marks the five bytes the table leaves empty. Below and from
// 0xA0 on, the table is ASCII and Latin-1.
constexpr char16_t kTable80To9F[32] = {
    u'€', 0,      u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', 0,      u'Ž', 0,
    0,      u'‘', u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', 0,      u'ž', u'Ÿ',
};

char windows1252(char16_t unit)
{
    if (unit >= 0xA0 && unit <= 0xFF)
        return char(unit);
    // Searches the table for the unit and derives the byte from its position: "€" stands first and
    // gives 0x80. Units 0x7F to 0x9F match no entry and end as "?".
    for (int at = 0; at < 32; ++at) {
        if (kTable80To9F[at] == unit)
            return char(0x80 + at);
    }
    return '?';
}

}  // namespace

std::optional<QChar> windows1252Char(uchar byte)
{
    // Reverse of the encoder for printable bytes; 127 counts as a control byte and gives none.
    if ((byte >= 32 && byte < 127) || byte >= 0xA0)
        return QChar(byte);
    if (byte >= 0x80 && kTable80To9F[byte - 0x80] != 0)
        return QChar(kTable80To9F[byte - 0x80]);
    return std::nullopt;
}

QByteArray escEncode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Works per UTF-16 unit, so a character outside the basic plane, such as an emoji, becomes two
    // "?".
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == lf || (unit >= 32 && unit < 127))
            bytes.append(char(unit));
        else if (unit < 127)
            bytes.append('?');  // ESC, GS, FS, CR, TAB ...: never a printer command
        else
            bytes.append(windows1252(unit));
    }
    return bytes;
}

EscPosDocument& EscPosDocument::command(std::initializer_list<int> bytes)
{
    for (const int byte : bytes)
        m_bytes.append(char(byte));
    return *this;
}

EscPosDocument& EscPosDocument::preamble()
{
    return command({esc, '@', fs, '.', esc, 't', 16});
}

EscPosDocument& EscPosDocument::align(Align align)
{
    return command({esc, 'a', int(align)});
}

EscPosDocument& EscPosDocument::printMode(int mode)
{
    return command({esc, '!', mode});
}

EscPosDocument& EscPosDocument::emphasis(bool on)
{
    return command({esc, 'E', on ? 1 : 0});
}

EscPosDocument& EscPosDocument::characterSize(int size)
{
    return command({gs, '!', size});
}

EscPosDocument& EscPosDocument::lineSpacing(int dots)
{
    return command({esc, '3', dots});
}

EscPosDocument& EscPosDocument::fontA()
{
    return command({esc, 'M', 0});
}

EscPosDocument& EscPosDocument::cut()
{
    return command({gs, 'V', 65, 16});
}

EscPosDocument& EscPosDocument::text(const QString& text)
{
    m_bytes.append(escEncode(text));
    return *this;
}

EscPosDocument& EscPosDocument::line(const QString& text)
{
    m_bytes.append(escEncode(text)).append(lf);
    return *this;
}

EscPosDocument& EscPosDocument::encoded(const QByteArray& bytes)
{
    // Appends the bytes unfiltered, so callers must run outside text through escEncode first.
    m_bytes.append(bytes);
    return *this;
}

EscPosDocument& EscPosDocument::feed(int lines)
{
    m_bytes.append(lines, lf);
    return *this;
}

EscPosDocument& EscPosDocument::rule()
{
    // Fits the paper at normal width; in double width the 42 dashes would need 84 columns.
    return line(QString(lineWidth, QLatin1Char('-')));
}
