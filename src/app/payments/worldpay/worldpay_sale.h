#pragma once

#include "payments/worldpay/worldpay_exchange.h"
#include "payments/worldpay/worldpay_service.h"
#include "core/base/json.h"

// One card sale on its own connection: the five payment subscriptions, the sale request once they
// are confirmed, then the terminal's notifications and receipts, the result and the end of the
// payment flow. The latest sale stays on record for its abort.
class WorldpaySale : public WorldpayExchange
{
    Q_OBJECT

public:
    WorldpaySale(std::shared_ptr<WorldpayConnection> connection, QString posId, qint64 amountMinor,
                 QString merchantRef, WorldpayService::ReceiptHandler onReceipt,
                 WorldpayService::StatusHandler onStatusUpdate);

    using WorldpayExchange::start;
    // The provider's result object, once the exchange has succeeded.
    const Json& result() const { return m_result; }

    // The sale an abort goes to: set once its connection is open, emptied when it fails or is
    // cancelled, replaced by the next sale.
    static std::shared_ptr<WorldpaySale>& active();
    // True while the latest sale's connection is open.
    static bool inProgress();
    // Returns once no sale's connection is open, or after the longest a sale may wait for its
    // result, so that a sale whose end never comes does not hold the caller for ever.
    static QCoro::Task<> waitUntilNoneInProgress();

protected:
    QString connectedLine() const override;
    QString requestBody() override;
    void logRequest(const QString& body) override;
    void onSubscriptionsConfirmed() override;
    void onMessage(const StompFrame& frame) override;
    void logErrorFrame(const StompFrame& frame, const QString& text) override;
    void onSocketError(const QString& error) override;
    void onClosed() override;

private:
    void onNotification(const Json& body);
    void onReceipt(const Json& body);
    void onResult(const QString& text);

    qint64 m_amountMinor;
    QString m_merchantRef;
    WorldpayService::ReceiptHandler m_onReceipt;
    WorldpayService::StatusHandler m_onStatusUpdate;
    Json m_result;
};
