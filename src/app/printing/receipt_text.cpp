/*
 * Lays out text by counting characters, so it suits only fixed-width print. Some helpers return
 * plain strings for the caller to encode, others return bytes already encoded with their line
 * ends.
 */
#include "printing/receipt_text.h"

#include "printing/escpos.h"

#include <algorithm>

namespace {

QString spaces(int count)
{
    return QString(std::max(count, 0), QLatin1Char(' '));
}

}  // namespace

QStringList wrapLine(const QString& text, int width)
{
    if (width >= text.size() || width < 1)
        return {text};
    QStringList lines;
    QString current;
    for (QString word : text.split(QLatin1Char(' '))) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (candidate.size() <= width) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty())
            lines << current;
        // At width 5, "a abcdefg" gives "a", "abcde" and "fg"; the remainder stays open, so the
        // next word can still join it.
        while (word.size() > width) {
            lines << word.left(width);
            word.remove(0, width);
        }
        current = word;
    }
    if (!current.isEmpty())
        lines << current;
    // Reached when the text is nothing but spaces, which leaves no line to return.
    if (lines.isEmpty())
        return {text.left(width)};
    return lines;
}

QByteArray twoColWrap(const QString& left, const QString& right, int colWidth)
{
    if (left.isEmpty())
        return {};
    // With 42 columns and "£12.50", freeSpace is 36 and the left text wraps at 35, keeping one
    // column as a gap. A last line "Chips" then gets 31 spaces: 5 + 31 + 6 = 42.
    const int freeSpace = colWidth - int(right.size());
    const int leftWidth = freeSpace - 1;
    EscPosDocument out;
    if (leftWidth < 1) {
        out.line(left).line((freeSpace == 1 ? QStringLiteral(" ") : QString()) + right);
        return out.bytes();
    }
    QStringList lines;
    for (const QString& word : left.split(QLatin1Char(' '))) {
        if (!lines.isEmpty() && lines.last().size() + 1 + word.size() <= leftWidth)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    const QString last = lines.takeLast();
    for (const QString& line : lines)
        out.line(line);
    // A word longer than the left column is not cut, so the minimum of one space keeps it apart
    // from the right text.
    out.line(last + spaces(std::max(1, freeSpace - int(last.size()))) + right);
    return out.bytes();
}

QByteArray infoRowBytes(const QString& label, const QString& value)
{
    const int width = EscPosDocument::lineWidth;
    EscPosDocument out;
    // The one column held back guarantees a space between label and value.
    if (label.size() + value.size() > width - 1)
        out.line(label).line(QStringLiteral("  ") + value);
    else
        out.line(label + spaces(width - int(label.size() + value.size())) + value);
    return out.bytes();
}

QString rightAligned(const QString& text, int width)
{
    return spaces(width - int(text.size())) + text;
}

QString amountLine(const QString& label, const QString& amount, int column)
{
    return label + QString(std::max(1, column - int(amount.size())), QLatin1Char(' ')) + amount;
}
