#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A STOMP frame as the fake Worldpay reads it from the kiosk and writes it back.
struct FakeStompFrame
{
    QString command;
    // In the order they came, repeats kept, so a check can see both.
    QList<std::pair<QString, QString>> headers;
    QString body;

    // The first value of that header.
    std::optional<QString> header(const QString& name) const;
    QStringList headerNames() const;
    // The frame's text: the command, "name:value" lines, an empty line, the body and a NUL.
    QString text(bool crlf = false) const;
};

// Reads one WebSocket message of the kiosk as a strict peer does: exactly one frame ending in its
// one NUL, "\n" line ends, "name:value" header lines and an empty line before the body. What does
// not fit is described in *problem and gives no frame.
std::optional<FakeStompFrame> readKioskFrame(const QString& message, QString* problem);
