/*
 * Writes STOMP frames as text and reads them back, one frame per WebSocket message. Both ways
 * share one layout but not one strictness: text() can end lines with CR LF, while readKioskFrame()
 * refuses any CR. Header names and values pass as they stand, with no STOMP escaping either way.
 */
#include "fake_stomp_frame.h"

std::optional<QString> FakeStompFrame::header(const QString& name) const
{
    for (const auto& [headerName, value] : headers) {
        if (headerName == name)
            return value;
    }
    return std::nullopt;
}

QStringList FakeStompFrame::headerNames() const
{
    QStringList names;
    for (const auto& header : headers)
        names.append(header.first);
    return names;
}

QString FakeStompFrame::text(bool crlf) const
{
    const QString lineEnd = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString result = command + lineEnd;
    for (const auto& [name, value] : headers)
        result += name + u':' + value + lineEnd;
    return result + lineEnd + body + QChar(0);
}

std::optional<FakeStompFrame> readKioskFrame(const QString& message, QString* problem)
{
    // Writes through the pointer unchecked, so callers must pass a real QString.
    const auto fail = [problem](const QString& why) -> std::optional<FakeStompFrame> {
        *problem = why;
        return std::nullopt;
    };
    const qsizetype nul = message.indexOf(QChar(0));
    if (nul < 0)
        return fail(QStringLiteral("message without NUL"));
    if (nul != message.size() - 1)
        return fail(QStringLiteral("message holds text after its NUL"));
    const QString frame = message.left(nul);
    if (frame.contains(u'\r'))
        return fail(QStringLiteral("CR in a frame"));

    const QStringList lines = frame.split(u'\n');
    FakeStompFrame result;
    result.command = lines.first();
    // For "SEND\na:b\n\nhi" the lines are SEND, a:b, an empty one and hi: the loop stops at index
    // 2 and the body starts at 3.
    qsizetype line = 1;
    for (; line < lines.size() && !lines[line].isEmpty(); ++line) {
        // The first colon splits, so a value may hold more of them; -1 (none) and 0 (empty name)
        // both fail.
        const qsizetype colon = lines[line].indexOf(u':');
        if (colon <= 0)
            return fail(QStringLiteral("header line without a name: ") + lines[line]);
        result.headers.append({lines[line].left(colon), lines[line].mid(colon + 1)});
    }
    if (line >= lines.size())
        return fail(QStringLiteral("no empty line after the headers of ") + result.command);
    // Puts back the line breaks that the split took out of the body.
    result.body = lines.mid(line + 1).join(u'\n');
    return result;
}
