#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// One HTTP exchange through the shared client. The limit bounds the whole exchange (connect, send,
// wait and read), not only the silences between packets. Any HTTP status is a response; a failure
// without one throws TransportError (Timeout when the limit ended it).
QCoro::Task<HttpResponse> httpExchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                       Clock::Duration limit);
