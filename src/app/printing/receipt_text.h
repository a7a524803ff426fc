#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text layout of the 42-column documents. Lengths count UTF-16 units, which the encoder turns
// into one byte and one column each.

// The name wrapped at single spaces into lines of at most `width` columns; words longer than the
// width are cut into slices. Runs of spaces survive inside a line.
QStringList wrapLine(const QString& text, int width);

// The left text wrapped in a column and the right text at the right edge of its last line, which
// ends in column colWidth whenever it fits; encoded, every line ending in LF. An empty left text
// gives nothing.
QByteArray twoColWrap(const QString& left, const QString& right, int colWidth = 42);

// A label at the left edge and a value at the right edge of one line, or the value on a line of
// its own, indented, when both do not fit; encoded, ending in LF.
QByteArray infoRowBytes(const QString& label, const QString& value);

// The columns of the receipts' lines: an item's name and price, a subtotal's amount, the total's
// amount, an information row's label.
namespace receipt_columns {
constexpr int items = 40;
constexpr int amount = 34;
constexpr int total = 37;
constexpr int infoLabel = 14;
}  // namespace receipt_columns

// The label, then the amount so that it ends in `column`, at least one space apart.
QString amountLine(const QString& label, const QString& amount, int column);

// The text preceded by spaces so that it ends in column `width` (no spaces when it is longer).
QString rightAligned(const QString& text, int width);
