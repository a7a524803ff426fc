#include "payments/teya/teya_payment_flow.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_status.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorosignal.h>

// The three cancel routes, and the reads that settle a request whose outcome is in doubt.

using namespace std::chrono_literals;
using teya_status::Effect;

namespace {

constexpr Clock::Duration kSettleInterval = 2s;
// Reads of a request whose outcome is in doubt before it counts as unknown.
constexpr int kSettleReads = 10;

void logCancel(const QString& line)
{
    qInfo().noquote() << line;
}

}  // namespace

void TeyaPaymentFlow::cancelSession()
{
    if (finished() || m_cancelStarted)
        return;
    setCancelRequested(true);
    fireAndForget(cancelAndSettle(CancelRoute::FailureView));
}

QCoro::Task<> TeyaPaymentFlow::cancelPayment()
{
    return cancelAndSettle(CancelRoute::FailureView);
}

void TeyaPaymentFlow::closeFailed()
{
    if (!finished()) {
        cancelAndClose();
        return;
    }
    if (step() == Step::Failed)
        PaymentTerminal::closeFailed();
}

void TeyaPaymentFlow::cancelAndClose()
{
    if (finished() || m_cancelling)
        return;
    m_cancelling = true;
    emit cancellingChanged();
    stopAutoHomeCountdown();
    fireAndForget(cancelAndSettle(CancelRoute::CloseScreen));
}

QCoro::Task<> TeyaPaymentFlow::cancelAndSettle(CancelRoute route)
{
    if (finished() || m_cancelStarted)
        co_return;
    m_cancelStarted = true;
    // Stops the poll and every status handling at once: nothing that arrives now turns into a success
    // on screen without the final read below.
    setFinished(true);
    QPointer<TeyaPaymentFlow> self(this);
    const QString token = m_accessToken;

    if (m_creating) {
        co_await qCoro(this, &TeyaPaymentFlow::creationEnded);
        if (!self)
            co_return;
    }
    QString id = m_paymentRequestId;
    if (id.isEmpty() && m_requestMayExist) {
        id = co_await recoverLostRequest();
        if (!self) {
            if (!id.isEmpty())
                fireAndForget(TeyaService::cancelSession(token, id));
            co_return;
        }
    }
    QString finalStatus;
    if (!id.isEmpty()) {
        co_await TeyaService::cancelSession(token, id);
        finalStatus = co_await settledStatus(token, id);
        if (!self)
            co_return;
    }
    if (teya_status::effectOf(finalStatus) == Effect::Success) {
        fireAndForget(succeed(id));
        co_return;
    }
    // Unknown when a request exists and Teya never told how it ended, or may exist unseen: the
    // journal keeps it for the settler. Otherwise nothing was taken.
    if (id.isEmpty() ? m_requestMayExist : finalStatus.isEmpty())
        setOutcomeUncertain(true);
    else
        co_await m_request.record.notTaken();
    // The top "Cancel" goes straight back to the cart only when nothing was taken; an outcome
    // nobody knows is said on screen, as the other cancels say it.
    if (route == CancelRoute::CloseScreen && !outcomeUncertain()) {
        closeWith(closeResult());
        co_return;
    }
    setStep(Step::Failed);
    setErrorMessage(outcomeUncertain() ? unconfirmedCancelText() : QStringLiteral("Payment was cancelled."));
    startAutoHomeCountdown();
}

QCoro::Task<QString> TeyaPaymentFlow::recoverLostRequest()
{
    // The lost creation's key again: Teya gives back the request it made, if it made one.
    try {
        const Json reply = co_await TeyaService::createPaymentRequest(m_accessToken, m_request.amountMinor,
                                                                      m_request.currencyCode, m_storeId, m_terminalId,
                                                                      m_idempotencyKey);
        co_return requestIdOf(reply);
    } catch (const std::exception& e) {
        logCancel(QStringLiteral("[Teya] Lost request not recovered: ") + QString::fromUtf8(e.what()));
    }
    co_return QString();
}

QCoro::Task<QString> TeyaPaymentFlow::settledStatus(QString accessToken, QString id)
{
    for (int read = 0; read < kSettleReads; ++read) {
        if (read > 0)
            co_await Clock::sleep(kSettleInterval);
        try {
            const Json reply = co_await TeyaService::getPaymentStatus(accessToken, id);
            const QString status = item_fields::text(reply, "status").toUpper();
            if (teya_status::isOutcome(teya_status::effectOf(status)))
                co_return status;
        } catch (const std::exception& e) {
            logCancel(QStringLiteral("[Teya] Final state read failed: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return QString();
}

