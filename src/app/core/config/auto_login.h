#pragma once

#include "core/backend/http_exchange.h"
#include "core/base/clock.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The kiosk's one auto-login at a time. A login ends the device's earlier tokens at the backend, so
// a second login for the same refused token would end the token the first one brings: whoever meets
// a 401 while a login is under way waits for it and shares its answer, and a 401 for a token that
// the session no longer holds sends nothing (the session's new token is the one to use).
class AutoLogin
{
public:
    // POST "kiosk/auto-login" {"device_id"} without a token, or the answer of the login already
    // under way (its failure too). None when the session holds a token other than the refused one.
    static QCoro::Task<std::optional<HttpResponse>> post(QString refusedToken, QString deviceId, Clock::Duration limit);
};
