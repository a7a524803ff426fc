#pragma once

#include "core/base/json.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The client id and secret Teya knows this kiosk by: in test-payment mode those of the test
// configuration, otherwise the kiosk's own; trimmed, empty when not configured.
struct TeyaClientCredentials {
    QString clientId;
    QString clientSecret;

    static TeyaClientCredentials current();
    // Those of test payments, or the kiosk's own, whatever the mode now.
    static TeyaClientCredentials of(bool testPayments);

    bool operator==(const TeyaClientCredentials&) const = default;
};

// The access token for a payment, from the stored sign-in. A token that expires within the next
// few minutes is renewed first (its refresh token, or for a set-up by the client's own grant that
// grant again), so it cannot run out while the customer pays; a refresh reply without a new
// refresh token keeps the old one. Throws TeyaReAuthRequiredException when neither the stored
// token nor a renewal gives one, and the transport failure itself when the renewal could not
// reach Teya and the stored token has run out (the kiosk is offline, not signed out of Teya). A
// renewal goes under the client's credentials: by default the current mode's. A sign-in of the
// current mode that Teya refuses to renew for good is forgotten, so the control panel asks for
// the set-up again.
QCoro::Task<QString> resolveTeyaToken(TeyaClientCredentials client = TeyaClientCredentials::current());

// POSLink refused this access token although it had not run out: Teya ended the session early
// (revoked it, or forgot it). A new token from the stored sign-in, renewed as above under the
// client's credentials and stored; the stored token as it is when it is no longer the refused one
// (renewed meanwhile). When the sign-in gives no new token TeyaReAuthRequiredException is thrown,
// the sign-in forgotten first when it is the current mode's; a renewal that could not reach Teya,
// or that Teya failed for a while, throws that failure.
QCoro::Task<QString> renewRefusedTeyaToken(QString refusedToken,
                                           TeyaClientCredentials client = TeyaClientCredentials::current());

// Whether the stored sign-in still gives a payment its token without staff: an access token that
// has not run out, or one that its refresh token or the client's own grant renews.
bool teyaSignInUsable(const std::optional<Json>& auth, qint64 nowMs);
