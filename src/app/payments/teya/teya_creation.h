#pragma once

#include "core/base/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

// A payment request made, and the access token that made it: the one to read and cancel it with.
struct TeyaCreation
{
    Json reply;
    QString accessToken;
};

// Creates a payment request on the terminal (TeyaService::createPaymentRequest). POSLink answers
// 401 when Teya has ended the kiosk's session before its token ran out (revoked, or forgotten by
// a restarted Teya); nothing was made then, so the token is renewed once from the stored sign-in
// and the creation sent again under the same key. A sign-in that gives no new token, or a new
// token refused in turn, ends the sign-in: it is forgotten (unless another has been stored since)
// and TeyaReAuthRequiredException thrown. The sign-in is the current mode's. Every other failure
// comes as TeyaService gives it.
QCoro::Task<TeyaCreation> createTeyaPaymentRequest(QString accessToken, qint64 amountMinor, QString currencyCode,
                                                    QString storeId, QString terminalId, QString idempotencyKey);
