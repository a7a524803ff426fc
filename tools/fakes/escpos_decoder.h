#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Turns an ESC/POS byte stream into readable text for golden files and for the fake printer's
// console: printable bytes as the printer shows them (code table 16, Windows-1252, "€" at 0x80
// included), LF as a line break, and every command as a tag in braces, such as {init}, {align
// centre}, {mode wide tall bold}, {size 3x3}, {spacing 60} or {cut 16}. A byte the documents never
// send shows as {0x07}.
QString decodeEscPosToText(const QByteArray& bytes);
// The same, for a print job's bytes as the fake printers keep them.
QString decodeEscPosToText(const std::vector<unsigned char>& bytes);
