#include "printing/escpos.h"

namespace {

constexpr char esc = 27;
constexpr char fs = 28;
constexpr char gs = 29;
constexpr char lf = 10;

// The Windows-1252 byte of each character outside ASCII that the documents print.
char windows1252(char16_t unit)
{
    switch (unit) {
    case u'£': return char(0xA3);
    case u'°': return char(0xB0);
    case u'×': return char(0xD7);
    case u'à': return char(0xE0);
    case u'á': return char(0xE1);
    case u'é': return char(0xE9);
    case u'ó': return char(0xF3);
    case u'ü': return char(0xFC);
    default: return '?';
    }
}

}  // namespace

QByteArray escEncode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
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
    return line(QString(lineWidth, QLatin1Char('-')));
}
