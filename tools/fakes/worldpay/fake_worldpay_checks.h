#pragma once

#include "fake_stomp_frame.h"

#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <optional>

// What the fake Worldpay demands of the kiosk, as the provider would: each check returns the
// problems it found, empty when the kiosk did right.
namespace FakeWorldpayChecks {

// The upgrade request: the path "/ipc-app/payment/" and a paypoint reference of 1 to 20 of
// A-Z a-z 0-9 - _ (percent-encoded), no subprotocol, an "Authorization" that begins with "Bearer".
QStringList upgrade(const QNetworkRequest& request);
// The paypoint reference the upgrade's path names, decoded.
QString paypointReference(const QNetworkRequest& request);

// CONNECT: its headers in order, the endpoint's host, and the licence key without "Bearer"
// exactly when the upgrade carried one.
QStringList connect(const FakeStompFrame& frame, const QString& host, const std::optional<QString>& authorization);
QStringList subscribe(const FakeStompFrame& frame);
// SEND: its headers in order, ids of the form of a random UUID, "content-length" in UTF-8 bytes and
// a compact JSON body of the destination's shape.
QStringList send(const FakeStompFrame& frame);
QStringList disconnect(const FakeStompFrame& frame);

}  // namespace FakeWorldpayChecks
