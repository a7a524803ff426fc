#pragma once

#include "core/base/json.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Each payment mode has its own Teya sign-in: the kiosk's own, or that of test payments. Its record
// is stored under that mode's keys and renewed under that mode's client (the test configuration's
// client id and secret, or the kiosk's own), whatever mode the kiosk is in now. One renewal of a
// mode's sign-in runs at a time: whoever needs one while it runs waits for it and takes its outcome,
// its failure too, since Teya may refuse a refresh token once it has been spent.

// The access token for a payment of the mode, from its stored sign-in. A token that expires within
// the next few minutes is renewed first (its refresh token, or for a set-up by the client's own
// grant that grant again), so it cannot run out while the customer pays; a refresh reply without a
// new refresh token keeps the old one. Throws TeyaReAuthRequiredException when neither the stored
// token nor a renewal gives one, and the transport failure itself when the renewal could not reach
// Teya and the stored token has run out (the kiosk is offline, not signed out of Teya). A sign-in
// that Teya refuses to renew for good is forgotten, so the control panel asks for the set-up again,
// unless another has been stored meanwhile: that one's token is given.
QCoro::Task<QString> resolveTeyaToken(bool testPayments);

// POSLink refused this access token of the mode although it had not run out: Teya ended the session
// early (revoked it, or forgot it). A new token from the stored sign-in, renewed as above and
// stored; the stored token as it is when it is no longer the refused one (renewed meanwhile). When
// the sign-in gives no new token TeyaReAuthRequiredException is thrown, the sign-in forgotten first
// as above; a renewal that could not reach Teya, or that Teya failed for a while, throws that
// failure.
QCoro::Task<QString> renewRefusedTeyaToken(QString refusedToken, bool testPayments);

// Whether the stored sign-in still gives a payment its token without staff: an access token that
// has not run out, or one that its refresh token or the client's own grant renews.
bool teyaSignInUsable(const std::optional<Json>& auth, qint64 nowMs);
