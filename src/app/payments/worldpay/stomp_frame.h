#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// Header lines in the order they are written or were read.
using StompHeaders = QList<std::pair<QString, QString>>;

// A STOMP frame as Worldpay's cloud service exchanges them, one per WebSocket text message from
// the kiosk: the command, "name:value" header lines, an empty line, the body and a NUL.
struct StompFrame
{
    QString command;
    // A name read twice keeps its first place and its last value.
    StompHeaders headers;
    QString body;

    // The value of the header, empty when the frame has none.
    QString header(QStringView name) const;
    bool hasHeader(QStringView name) const;

    // The frame's text. Headers are written as given, without escaping, so a name or value
    // holding CR, LF or NUL would break the frame: such a frame is refused with a WorldpayError.
    static QString build(const QString& command, const StompHeaders& headers, const QString& body = {});
    // Reads one frame leniently, as the provider writes them: text after a NUL is ignored, lines
    // end in LF or CR LF, header lines are trimmed and those without a name are skipped; the body
    // is what follows the empty line, trimmed. content-length is not consulted.
    static StompFrame parse(QStringView text);
};

// Cuts the WebSocket messages of one connection into frames. A frame ends at its NUL; a frame split
// over several messages is kept until its NUL arrives, up to maxFrameLength characters. Pieces that
// are blank (the server's heart-beats, line ends between frames) are skipped.
class StompFrameReader
{
public:
    // Far above any reply, receipt or notification of the provider.
    static constexpr qsizetype maxFrameLength = 256 * 1024;

    // Throws WorldpayError invalidReply when a frame grows beyond maxFrameLength without its end.
    QList<StompFrame> read(const QString& message);

private:
    QString m_pending;
};
