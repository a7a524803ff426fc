#pragma once

#include "core/base/json.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Which card provider the kiosk uses, as the backend hears it at "kiosk/update-payment-status".
// A report the backend did not take is kept in the session and sent again after the next
// configuration poll, so the backend's view of the provider does not drift from the kiosk's.
struct PaymentStatusUpdate
{
    QString gateway;
    QString status;
    QString terminalId;

    Json toJson() const;

    // Sends the report; never fails. Once it is sent, a report kept from earlier is dropped (this
    // one is newer); when it is not, it is kept in place of the earlier one.
    static QCoro::Task<> send(PaymentStatusUpdate update);
    // Sends the kept report, if any; never fails.
    static QCoro::Task<> resendPending();
    static QCoro::Task<std::optional<Json>> loadPending();
};
