#pragma once

#include "core/base/clock.h"
#include "core/base/reply_limits.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <stdexcept>

#include <qcoro/qcorotask.h>

// A request with a header value that holds a control character: a value built from outside data
// (a token, a key) could otherwise split the header and add headers of its own. It is refused
// before anything is sent.
class UnsafeHeaderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    // The body passed the limit of its kind and was dropped unread: the reply counts as malformed.
    bool overLimit = false;
};

// Which client an exchange goes through: pictures have their own (MyHttpOverrides::pictureClient),
// so that no number of them can hold a call to the backend.
enum class HttpTraffic { Calls, Pictures };

// One HTTP exchange through the client of its traffic; throws UnsafeHeaderError for a header it
// refuses. The limit bounds the whole exchange (connect, send, wait and read), not only the
// silences between packets. Any HTTP status is a response; a failure without one throws
// TransportError (Timeout when the limit ended it). Reading stops as soon as the body announces or
// reaches more than maxBodyBytes.
QCoro::Task<HttpResponse> httpExchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                       Clock::Duration limit, qint64 maxBodyBytes = reply_limits::json,
                                       HttpTraffic traffic = HttpTraffic::Calls);
