#pragma once

#include "core/base/json.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// What the kiosk keeps of Teya in the session: the terminal chosen at set-up ("teya_terminal") and
// the tokens of the device login ("teya_auth", with the access token alone under "teya_token" as
// an earlier install kept it). Each change is one update of the session store's queue; the keys
// carry "_test" for test payments: the terminal's while the kiosk is in test-payment mode, a
// sign-in's when it is named as the test payments' one, whatever the mode now.
class TeyaStorage
{
public:
    static QCoro::Task<> saveTeyaTerminal(Json terminal);
    // The stored terminal when it is an object.
    static QCoro::Task<std::optional<Json>> loadTeyaTerminal();

    // Stores the sign-in of the mode's payments: {"access_token", "refresh_token" (when given and
    // not empty), "expires_at" (now plus the lifetime, held within 0 and a day; a day when none),
    // "token_type"}: "device" for the device login, "client_credentials" for a token the client's
    // own grant renews.
    static QCoro::Task<> saveTeyaAuth(bool testPayments, QString accessToken,
                                      std::optional<qint64> expiresInSeconds = std::nullopt,
                                      std::optional<QString> refreshToken = std::nullopt,
                                      QString tokenType = QStringLiteral("device"));
    // The mode's stored record; else, from a bare "teya_token", {"access_token", "expires_at": 0,
    // "token_type": "unknown"}; else none.
    static QCoro::Task<std::optional<Json>> loadTeyaAuth(bool testPayments);
    // Teya no longer honours the mode's sign-in whose access token this is: both keys go, the
    // terminal stays, so the kiosk still knows Teya as its provider and that staff must sign it in
    // again. A sign-in stored since (renewed, or set up again) is kept.
    static QCoro::Task<> forgetTeyaAuth(bool testPayments, QString accessToken);
};
