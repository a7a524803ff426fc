#pragma once

#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_exchange.h"
#include "payments/worldpay/worldpay_service.h"
#include "core/base/json.h"

#include <QUrl>

#include <memory>

// One card sale, from its turn at the terminal to its end: its own connection, the five payment
// subscriptions, the sale request once they are confirmed, then the terminal's notifications and
// receipts and the result of this sale. It ends with the result, or fails: before the request went
// out nothing was taken; after it, any end but a result leaves the outcome uncertain, and the
// terminal is told to abort before the connection closes. The latest sale stays on record for
// cancelSession and for the next sale, which waits for it to end.
class WorldpaySale : public WorldpayExchange, public std::enable_shared_from_this<WorldpaySale>
{
    Q_OBJECT

public:
    WorldpaySale(QString posId, qint64 amountMinor, WorldpayService::ReceiptHandler onReceipt,
                 WorldpayService::StatusHandler onStatusUpdate);

    // The whole sale against the endpoint with the licence key; gives the provider's result object,
    // whatever its outcome. The connection stays open for the end of the payment flow after it.
    QCoro::Task<Json> run(QUrl url, QString licenseKey);
    // Gives the sale up. Not yet sent: it never will be, and the sale fails as cancelled. Sent: the
    // abort goes to the terminal, and the sale still waits for its result up to its time limit, for
    // the card may have been taken as the abort arrived.
    void abort();
    // From the start of run() to its end.
    bool isRunning() const { return m_running; }

    // The latest sale started, none before the first.
    static std::shared_ptr<WorldpaySale> latest();
    // The latest sale is running, or its connection is still open for the end of its payment flow.
    static bool inProgress();
    // Returns once the latest sale's connection has closed, or after the longest a sale may wait
    // for its result, so that a payment flow whose end never comes does not hold the caller for ever.
    static QCoro::Task<> waitUntilNoneInProgress();

protected:
    QString connectedLine() const override;
    QString requestBody() override;
    void logRequest(const QString& body) override;
    void onSubscriptionsConfirmed() override;
    void onMessage(const StompFrame& frame) override;
    void logErrorFrame(const StompFrame& frame, const QString& text) override;
    void onErrorFrame(const QString& text) override;
    void onSocketError(const QString& error) override;
    void onClosed() override;

private:
    QCoro::Task<Json> runOnTurn(QUrl url, QString licenseKey);
    // Sends the abort for this sale once, while its connection is open.
    void sendAbort();
    void onNotification(const Json& body);
    void onReceipt(const Json& body);
    void onResult(const QString& text);
    // A failure: uncertain once the sale has been sent.
    void failWith(WorldpayError::Kind kind, const QString& text);

    QString m_posId;
    qint64 m_amountMinor;
    QString m_merchantRef;
    WorldpayService::ReceiptHandler m_onReceipt;
    WorldpayService::StatusHandler m_onStatusUpdate;
    Json m_result;
    bool m_running = false;
    bool m_abortRequested = false;
    bool m_abortSent = false;
};
