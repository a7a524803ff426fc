#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The client id and secret Teya knows this kiosk by: in test-payment mode those of the test
// configuration, otherwise the kiosk's own; trimmed, empty when not configured.
struct TeyaClientCredentials {
    QString clientId;
    QString clientSecret;

    static TeyaClientCredentials current();
    // Those of test payments, or the kiosk's own, whatever the mode now.
    static TeyaClientCredentials of(bool testPayments);
};

// The access token for a payment, from the stored device login. A token that expires within the
// next few minutes is refreshed first, so it cannot run out while the customer pays; a refresh
// reply without a new refresh token keeps the old one. Throws TeyaReAuthRequiredException when
// neither the stored token nor a refresh gives one, and the transport failure itself when the
// refresh could not reach Teya and the stored token has run out (the kiosk is offline, not
// signed out of Teya). A refresh goes under the client's credentials: by default the current mode's.
QCoro::Task<QString> resolveTeyaToken(TeyaClientCredentials client = TeyaClientCredentials::current());
