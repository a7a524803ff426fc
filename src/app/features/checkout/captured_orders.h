#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A card payment the terminal took whose order the backend has not yet accepted. It is written to
// the session store before the order is first sent and cleared once the backend accepts it, so a
// lost reply, a backend refusal, a closed screen or a restart never loses the customer's paid order.
struct CapturedOrder
{
    QString provider;   // "worldpay", "teya" or "dojo"
    QString reference;  // the provider's reference of the payment
    std::optional<int> orderLogId;
    QString paymentLabel;
    std::optional<QString> customerReceipt;
    Json order;  // the place-order body, exactly as it is sent

    Json toJson() const;
    static std::optional<CapturedOrder> fromJson(const Json& stored);
};

// The session store's list of captured orders (key "captured_orders").
namespace captured_orders {

QCoro::Task<> save(CapturedOrder order);
QCoro::Task<QList<CapturedOrder>> load();
QCoro::Task<> clear(QString reference);

}  // namespace captured_orders
