#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The ESC/POS vocabulary of the kiosk's printed documents. A document is built whole in memory,
// commands and encoded text in order, and handed whole to one transport.

// ESC ! print modes; the bits combine.
namespace PrintMode {
constexpr int normal = 0;
constexpr int emphasised = 8;
constexpr int doubleHeight = 16;
constexpr int doubleWidth = 32;
}  // namespace PrintMode

// GS ! character sizes: high nibble width - 1, low nibble height - 1.
namespace CharSize {
constexpr int normal = 0;
constexpr int doubleHeight = 0x01;
constexpr int triple = 0x22;
}  // namespace CharSize

// The text in the printer's code table 16 (Windows-1252), one byte per UTF-16 unit, so a text's
// length is the columns it takes. Every character of the table prints as itself ("€", "ñ", "ç"
// ...). Text comes from outside (product names, coupon codes, the card terminal's receipt), so no
// control character but LF gets through: each becomes "?", as does every character the table lacks.
QByteArray escEncode(const QString& text);

// The character a byte of code table 16 prints; none for the control bytes and the five bytes the
// table leaves empty.
std::optional<QChar> windows1252Char(uchar byte);

class EscPosDocument
{
public:
    // Columns of a line in font A at normal width; a rule spans them.
    static constexpr int lineWidth = 42;

    enum class Align { left = 0, centre = 1 };

    // ESC @ (initialise), FS . (no Kanji), ESC t 16 (Windows-1252): every document starts so.
    EscPosDocument& preamble();
    EscPosDocument& align(Align align);         // ESC a n
    EscPosDocument& printMode(int mode);        // ESC ! n
    EscPosDocument& emphasis(bool on);          // ESC E n
    EscPosDocument& characterSize(int size);    // GS ! n
    EscPosDocument& lineSpacing(int dots);      // ESC 3 n
    EscPosDocument& fontA();                    // ESC M 0
    EscPosDocument& cut();                      // GS V 65 16: feed to the cutter and cut

    EscPosDocument& text(const QString& text);  // encoded, no line feed
    EscPosDocument& line(const QString& text = {});  // encoded, then LF
    EscPosDocument& encoded(const QByteArray& bytes);
    EscPosDocument& feed(int lines);            // that many LF
    EscPosDocument& rule();                     // a line of "-" across the paper

    const QByteArray& bytes() const { return m_bytes; }

private:
    EscPosDocument& command(std::initializer_list<int> bytes);

    QByteArray m_bytes;
};
