#include "payments/teya/teya_payment_flow.h"

#include "core/base/clock.h"
#include "core/base/error_text.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/base/transport_error.h"
#include "core/config/kiosk_config.h"
#include "payments/teya/teya_creation.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_status.h"
#include "payments/teya/teya_token.h"
#include "payments/payment_terminal_factory.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

using namespace std::chrono_literals;
using teya_status::Effect;

namespace {

constexpr int kCountedPolls = 90;
constexpr Clock::Duration kStatusPollInterval = 2s;
constexpr Clock::Duration kNetworkPause = 3s;
constexpr Clock::Duration kSuccessPause = 2s;

void logFlow(const QString& line)
{
    qInfo().noquote() << line;
}

PaymentTerminal::Step stepOf(Effect effect)
{
    switch (effect) {
    case Effect::Waiting:
        return PaymentTerminal::Step::Waiting;
    case Effect::Presenting:
        return PaymentTerminal::Step::Presenting;
    default:
        return PaymentTerminal::Step::Processing;
    }
}

}  // namespace

TeyaPaymentFlow::TeyaPaymentFlow(QString accessToken, QString storeId, QString terminalId, QObject* parent)
    : PaymentTerminal(parent)
    , m_accessToken(std::move(accessToken))
    , m_storeId(std::move(storeId))
    , m_terminalId(std::move(terminalId))
    , m_idempotencyKey(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, &TeyaPaymentFlow::onInternetStatusChanged);
}

TeyaPaymentFlow::~TeyaPaymentFlow()
{
    // The handler is called now, while this object still holds it; it must not need the screen.
    if (m_undeliveredCapture)
        fireAndForget(callSuccessHandler(*m_undeliveredCapture));
    if (!finished() && !m_paymentRequestId.isEmpty())
        fireAndForget(TeyaService::cancelSession(m_accessToken, m_paymentRequestId));
}

QString TeyaPaymentFlow::requestIdOf(const Json& reply)
{
    const QString id = item_fields::text(reply, "payment_request_id");
    return id.isEmpty() ? item_fields::text(reply, "id") : id;
}

namespace {

// The creation surely never left: its key goes from the entry, so the settler ends it as nothing
// taken. Kept, the key would leave the payment uncertain for staff.
QCoro::Task<> takeBackKey(PaymentRecord record)
{
    co_await record.sending(QString());
}

bool neverLeft(const std::exception& error)
{
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->neverSent();
}

QCoro::Task<std::optional<QString>> paymentToken()
{
    try {
        const QString token = co_await resolveTeyaToken(KioskConfig::isTestPaymentEnabled());
        co_return token;
    } catch (const TeyaReAuthRequiredException&) {
        co_return std::nullopt;
    }
}

}  // namespace

void TeyaPaymentFlow::registerWith(PaymentTerminalFactory& factory)
{
    factory.teya = [](const TeyaTerminalSetup& setup) {
        return std::make_unique<TeyaPaymentFlow>(setup.accessToken, setup.storeId, setup.terminalId);
    };
    factory.resolveTeyaToken = paymentToken;
}

QString TeyaPaymentFlow::provider() const
{
    return QStringLiteral("teya");
}

void TeyaPaymentFlow::start(const PaymentRequest& request)
{
    if (m_started)
        return;
    m_started = true;
    m_request = request;
    fireAndForget(startPayment());
}

void TeyaPaymentFlow::tryAgain()
{
    // A payment that may have been taken is not tried again on this checkout.
    if (step() == Step::Failed && !outcomeUncertain())
        closeWith({{QStringLiteral("success"), false}, {QStringLiteral("tryAgain"), true}});
}

QVariantMap TeyaPaymentFlow::autoHomeResult() const
{
    return withUncertainty(PaymentTerminal::autoHomeResult());
}

QVariantMap TeyaPaymentFlow::closeResult() const
{
    return withUncertainty(PaymentTerminal::closeResult());
}

QVariantMap TeyaPaymentFlow::withUncertainty(QVariantMap result) const
{
    if (outcomeUncertain()) {
        result.insert(QStringLiteral("outcomeUncertain"), true);
        if (!m_paymentRequestId.isEmpty())
            result.insert(QStringLiteral("reference"), m_paymentRequestId);
    }
    return result;
}

QCoro::Task<> TeyaPaymentFlow::startPayment()
{
    if (m_creating || finished())
        co_return;
    setStep(Step::Connecting);
    setErrorMessage({});
    setStatusText({});
    m_seenEventCount = 0;
    m_pollingStarted = false;
    m_creating = true;

    QPointer<TeyaPaymentFlow> self(this);
    const QString token = m_accessToken;
    const PaymentRecord record = m_request.record;
    const bool mayExistBefore = m_requestMayExist;
    // What cannot be written down does not go: no request is made. The key marks the creation as
    // sent, so only then may the settler ask Teya for it again; after a creation that may have left,
    // the same key is on disk already.
    bool recorded = true;
    if (!m_recordBegun) {
        recorded = co_await record.begin();
        if (!self)
            co_return;
        m_recordBegun = recorded;
    }
    if (recorded) {
        const bool keyWritten = co_await record.sending(m_idempotencyKey);
        recorded = keyWritten || mayExistBefore;
    }
    if (!self)
        co_return;
    if (!recorded) {
        // The key the disk refused is still in the session's memory, where the settler would read
        // it once this screen lets go: the entry ends, for nothing went under it.
        if (m_recordBegun)
            co_await record.notTaken();
        if (!self)
            co_return;
        m_creating = false;
        emit creationEnded();
        closeNotRecorded();
        co_return;
    }
    bool refused = false;
    bool signedOut = false;
    try {
        const TeyaCreation created = co_await createTeyaPaymentRequest(token, m_request.amountMinor, m_request.currencyCode,
                                                                       m_storeId, m_terminalId, m_idempotencyKey);
        const Json& reply = created.reply;
        const QString id = requestIdOf(reply);
        if (!id.isEmpty())
            co_await record.learnt("payment_request_id", id);
        if (!self) {
            // The screen went while the request was made: nobody follows it, so it must not stay open.
            if (!id.isEmpty())
                fireAndForget(TeyaService::cancelSession(created.accessToken, id));
            co_return;
        }
        m_accessToken = created.accessToken;
        m_creating = false;
        m_requestMayExist = false;
        setProviderUnreachable(false);
        if (id.isEmpty())
            throw TeyaError(QStringLiteral("No payment request ID received from Teya"));
        m_paymentRequestId = id;
        emit paymentRequestIdChanged();
        emit creationEnded();
        // A cancel that came during the creation cancels this request now.
        if (finished())
            co_return;
        const QString status = item_fields::text(reply, "status");
        if (!status.isEmpty())
            handleStatusData(status);
        else if (!finished())
            setStep(Step::Waiting);
        startPolling(id);
    } catch (const std::exception& e) {
        // No creation under the key has left the kiosk yet: nothing for the settler to ask Teya for.
        if (!mayExistBefore && neverLeft(e))
            fireAndForget(takeBackKey(record));
        if (!self)
            co_return;
        logFlow(QStringLiteral("[Teya] _startPayment error: ") + QString::fromUtf8(e.what()));
        const bool network = error_text::isNetworkError(e);
        const auto* transport = dynamic_cast<const TransportError*>(&e);
        const bool wasCreating = m_creating;
        m_creating = false;
        m_requestMayExist = m_requestMayExist || (wasCreating && network && !(transport && transport->neverSent()));
        emit creationEnded();
        if (finished())
            co_return;
        if (network) {
            // The screen waits on "connecting" and the creation goes again under the same key.
            setProviderUnreachable(true);
            fireAndForget(retryCreationLater());
            co_return;
        }
        // Refused: no request was made, unless an earlier creation under the key may have made one.
        refused = !m_requestMayExist;
        signedOut = refused && dynamic_cast<const TeyaReAuthRequiredException*>(&e);
        if (!signedOut)
            fail(QStringLiteral("Card Machine Connection Issue: ") + error_text::friendly(e), false);
    }
    if (refused)
        co_await record.notTaken();
    // The sign-in is gone: the checkout's own token check, run again, finds it so and tells the
    // customer as it does before any screen, and the control panel asks staff for the set-up.
    if (signedOut && self)
        closeWith({{QStringLiteral("success"), false}, {QStringLiteral("tryAgain"), true}});
}

QCoro::Task<> TeyaPaymentFlow::retryCreationLater()
{
    QPointer<TeyaPaymentFlow> self(this);
    co_await Clock::sleep(kNetworkPause);
    if (self && !finished() && step() == Step::Connecting && m_paymentRequestId.isEmpty() && !m_creating)
        co_await startPayment();
}

void TeyaPaymentFlow::startPolling(const QString& id)
{
    if (m_pollingStarted || finished())
        return;
    m_pollingStarted = true;
    fireAndForget(pollStatus(id));
}

QCoro::Task<> TeyaPaymentFlow::pollStatus(QString id)
{
    logFlow(QStringLiteral("[Teya][poll] Starting polling for ") + id);
    QPointer<TeyaPaymentFlow> self(this);
    const QString token = m_accessToken;
    int counted = 0;
    while (counted < kCountedPolls) {
        if (finished())
            co_return;
        co_await Clock::sleep(kStatusPollInterval);
        if (!self || finished())
            co_return;
        bool networkLost = false;
        try {
            const Json reply = co_await TeyaService::getPaymentStatus(token, id);
            if (!self || finished())
                co_return;
            setProviderUnreachable(false);
            applyStatusEvents(reply.value("statusEvents", Json()));
            const QString status = item_fields::text(reply, "status");
            if (!status.isEmpty())
                handleStatusData(status);
            if (finished())
                co_return;
            ++counted;
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            logFlow(QStringLiteral("[Teya][poll] Error poll#%1: ").arg(counted) + QString::fromUtf8(e.what()));
            networkLost = error_text::isNetworkError(e);
            if (!networkLost)
                ++counted;
        }
        if (networkLost) {
            // Teya out of reach is Teya's trouble: the kiosk's own connection is the poll's to judge.
            setProviderUnreachable(true);
            co_await Clock::sleep(kNetworkPause);
            if (!self)
                co_return;
        }
    }
    if (finished())
        co_return;
    logFlow(QStringLiteral("[Teya][poll] Timeout after 90 polls"));
    // The terminal may have taken the card: read a while longer before calling it unknown.
    const QString finalStatus = co_await settledStatus(token, id);
    if (!self || finished())
        co_return;
    if (!finalStatus.isEmpty())
        handleStatusData(finalStatus);
    else
        fail(QStringLiteral("Payment timed out or received no response."), true);
}

void TeyaPaymentFlow::applyStatusEvents(const Json& events)
{
    if (!events.is_array() || events.empty() || qsizetype(events.size()) <= m_seenEventCount)
        return;
    m_seenEventCount = qsizetype(events.size());
    setPaymentProcessing(true);
    const Json& last = events.back();
    if (!last.is_object())
        return;
    const QString status = item_fields::text(last, "status");
    if (!status.isEmpty() && !finished())
        setStatusText(teya_status::friendlyEventStatus(status));
}

void TeyaPaymentFlow::handleStatusData(const QString& status)
{
    if (finished())
        return;
    const QString upper = status.toUpper();
    logFlow(QStringLiteral("[Teya] Status received: ") + upper + QStringLiteral(" (via poll)"));
    if (teya_status::meansPaying(upper))
        setPaymentProcessing(true);
    const Effect effect = teya_status::effectOf(upper);
    switch (effect) {
    case Effect::None:
        return;
    case Effect::Waiting:
    case Effect::Presenting:
    case Effect::Processing:
        setStep(stepOf(effect));
        setStatusText(teya_status::stepText(effect));
        return;
    case Effect::Success:
        fireAndForget(succeed(m_paymentRequestId));
        return;
    case Effect::Declined:
    case Effect::Cancelled:
    case Effect::Failed:
        fail(teya_status::failureText(effect), false);
        fireAndForget(m_request.record.notTaken());
        return;
    }
}

QCoro::Task<> TeyaPaymentFlow::succeed(QString id)
{
    setPaymentProcessing(true);
    setStep(Step::Success);
    setStatusText(QStringLiteral("Payment approved!"));
    setFinished(true);
    m_undeliveredCapture = PaymentCapture{provider(), id, std::nullopt};
    QPointer<TeyaPaymentFlow> self(this);
    // Written down before the pause: a kiosk stopped now still places the order. One the journal
    // could not write down is placed at once: the backend's order is then its record.
    const PaymentRecord record = m_request.record;
    const bool written = co_await record.captured(id);
    if (!self)
        co_return;
    if (written)
        co_await Clock::sleep(kSuccessPause);
    if (!self)
        co_return;
    PaymentCapture capture = *std::exchange(m_undeliveredCapture, std::nullopt);
    co_await callSuccessHandler(std::move(capture));
}

void TeyaPaymentFlow::fail(const QString& message, bool uncertain)
{
    if (finished())
        return;
    // A payment that may have been taken keeps the idle timer held for the staff notice.
    if (!uncertain)
        setPaymentProcessing(false);
    setStep(Step::Failed);
    setErrorMessage(message);
    setOutcomeUncertain(uncertain);
    setFinished(true);
    startAutoHomeCountdown();
}

void TeyaPaymentFlow::onInternetStatusChanged()
{
    if (!KioskConfig::internetOffline() && !finished() && step() == Step::Connecting && m_paymentRequestId.isEmpty()
        && !m_creating && m_started)
        fireAndForget(startPayment());
}
