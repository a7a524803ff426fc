/*
 * Writes STOMP frames as text and reads text back into frames. Building is strict and throws
 * before a header could split the frame, while parsing takes what it can and throws nothing of its
 * own. The reader sits in front of the parser: it joins messages in m_pending, hands over only
 * pieces whose NUL has come and keeps the rest for the next call. Each connection therefore needs
 * its own reader, fed in the order of arrival.
 */
#include "payments/worldpay/stomp_frame.h"

#include "payments/worldpay/worldpay_error.h"

namespace {

constexpr QChar kNul(0);

bool breaksFrame(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(kNul);
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

}  // namespace

// Names are compared exactly, upper and lower case included. A header with an empty value gives
// the same result as a missing one; hasHeader() tells them apart.
QString StompFrame::header(QStringView name) const
{
    for (const auto& [headerName, value] : headers) {
        if (headerName == name)
            return value;
    }
    return {};
}

bool StompFrame::hasHeader(QStringView name) const
{
    for (const auto& header : headers) {
        if (header.first == name)
            return true;
    }
    return false;
}

QString StompFrame::build(const QString& command, const StompHeaders& headers, const QString& body)
{
    QString frame = command + u'\n';
    for (const auto& [name, value] : headers) {
        if (breaksFrame(name) || breaksFrame(value)) {
            throw WorldpayError(WorldpayError::Kind::invalidInput,
                                QStringLiteral("Worldpay frame refused: the value of \"%1\" holds a line break").arg(name));
        }
        frame += name + u':' + value + u'\n';
    }
    return frame + u'\n' + body + kNul;
}

StompFrame StompFrame::parse(QStringView text)
{
    const qsizetype nul = text.indexOf(kNul);
    const QList<QStringView> lines = (nul >= 0 ? text.left(nul) : text).split(u'\n');

    StompFrame frame;
    frame.command = lines.first().trimmed().toString();
    qsizetype line = 1;
    for (; line < lines.size(); ++line) {
        const QStringView header = lines[line].trimmed();
        if (header.isEmpty())
            break;
        const qsizetype colon = header.indexOf(u':');
        // The first colon splits, so "destination:/a:b" has the value "/a:b". The line is trimmed
        // already: 0 means an empty name, -1 no colon at all.
        if (colon <= 0)
            continue;
        const QString name = header.left(colon).trimmed().toString();
        const QString value = header.mid(colon + 1).trimmed().toString();
        auto known = std::find_if(frame.headers.begin(), frame.headers.end(),
                                  [&name](const auto& entry) { return entry.first == name; });
        if (known != frame.headers.end())
            known->second = value;
        else
            frame.headers.append({name, value});
    }
    QStringList body;
    // The loop above stopped on the empty line, so the increment steps past it. Without an empty
    // line the index is already beyond the end and the body stays empty.
    for (++line; line < lines.size(); ++line)
        body.append(lines[line].toString());
    frame.body = body.join(u'\n').trimmed();
    return frame;
}

QList<StompFrame> StompFrameReader::read(const QString& message)
{
    m_pending += message;
    QList<StompFrame> frames;
    qsizetype start = 0;
    // For "A", NUL, LF, "B" the first pass takes "A" and sets start to 2; no further NUL is found,
    // so LF and "B" stay pending. The LF is cut off once the NUL of "B" arrives, as parse() would
    // otherwise read an empty command from it.
    for (qsizetype nul = m_pending.indexOf(kNul); nul >= 0; nul = m_pending.indexOf(kNul, start)) {
        QStringView piece = QStringView(m_pending).mid(start, nul - start);
        start = nul + 1;
        // Line ends may stand between frames (heart-beats); they are not part of the next frame.
        while (!piece.isEmpty() && isLineEnd(piece.first()))
            piece = piece.mid(1);
        if (!piece.trimmed().isEmpty())
            frames.append(StompFrame::parse(piece));
    }
    m_pending.remove(0, start);
    if (m_pending.trimmed().isEmpty())
        m_pending.clear();
    // Finished frames are already cut out here, so only the unfinished rest is measured.
    if (m_pending.size() > maxFrameLength) {
        m_pending.clear();
        throw WorldpayError(WorldpayError::Kind::invalidReply,
                            QStringLiteral("A Worldpay frame grew beyond %1 characters without its end").arg(maxFrameLength));
    }
    return frames;
}
