#pragma once

#include "core/base/fire_and_forget.h"
#include "payments/payment_terminal.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

// A card terminal whose customer is the test: it moves through the steps the test asks for and
// ends as the test says, approved (the success handler runs), declined, cancelled, uncertain or
// refused for want of network, with the result maps of the provider it stands in for. It tells the
// payment journal what a provider's terminal would: the payment begun, taken, or certainly not.
class ScriptedPaymentTerminal : public PaymentTerminal
{
public:
    explicit ScriptedPaymentTerminal(QString provider)
        : m_provider(std::move(provider))
    {
    }

    PaymentRequest request;
    int starts = 0;
    int cancels = 0;
    std::optional<QString> receipt;

    QString provider() const override { return m_provider; }

    void start(const PaymentRequest& paymentRequest) override
    {
        request = paymentRequest;
        ++starts;
        fireAndForget(open(QStringLiteral("scripted-%1").arg(starts)));
    }

    void cancelSession() override
    {
        ++cancels;
        setCancelRequested(true);
        decline(QStringLiteral("Payment was cancelled."));
    }

    // Dojo and Worldpay start again on the same screen; Teya closes asking for a new payment.
    void tryAgain() override
    {
        if (m_provider == QLatin1String("teya")) {
            closeWith({{QStringLiteral("success"), false}, {QStringLiteral("tryAgain"), true}});
            return;
        }
        resetForRetry();
        setStep(Step::Connecting);
        start(request);
    }

    void connecting() { setStep(Step::Connecting); }
    void present()
    {
        setPaymentProcessing(true);
        setStep(Step::Presenting);
    }
    void process()
    {
        setPaymentProcessing(true);
        setStep(Step::Processing);
    }
    void prompt(const QString& text)
    {
        setStep(Step::Waiting);
        setNotificationText(text);
    }

    void approve(const QString& reference)
    {
        fireAndForget(writeCapture(request.record, reference, receipt));
        setPaymentProcessing(true);
        setStep(Step::Success);
        setFinished(true);
        fireAndForget(callSuccessHandler({.provider = m_provider, .reference = reference, .customerReceipt = receipt}));
    }

    // An uncertain end leaves the payment open in the journal, as a provider's terminal does.
    void decline(const QString& message, bool uncertain = false)
    {
        if (!uncertain)
            fireAndForget(request.record.notTaken());
        setPaymentProcessing(false);
        setErrorMessage(message);
        setOutcomeUncertain(uncertain);
        setStep(Step::Failed);
        setFinished(true);
        startAutoHomeCountdown();
    }

    // Dojo: the payment could not even be created for want of network.
    void refuseForNetwork()
    {
        fireAndForget(request.record.notTaken());
        closeWith({{QStringLiteral("success"), false}, {QStringLiteral("network_error"), true}});
    }

    using PaymentTerminal::setNeedsSettings;
    using PaymentTerminal::setProviderUnreachable;
    using PaymentTerminal::setRefreshing;
    using PaymentTerminal::setStatusText;

protected:
    QVariantMap closeResult() const override { return withWorldpayKeys(PaymentTerminal::closeResult(), true); }
    QVariantMap autoHomeResult() const override { return withWorldpayKeys(PaymentTerminal::autoHomeResult(), false); }
    QVariantMap settingsResult() const override { return withWorldpayKeys(PaymentTerminal::settingsResult(), true); }

private:
    // As a provider's terminal: nothing that can charge the card goes before its entry is written.
    QCoro::Task<> open(QString reference)
    {
        const QPointer<ScriptedPaymentTerminal> self(this);
        const bool recorded = co_await request.record.begin(reference);
        if (!self)
            co_return;
        if (!recorded) {
            closeNotRecorded();
            co_return;
        }
        setStep(Step::Waiting);
    }

    static QCoro::Task<> writeCapture(PaymentRecord record, QString reference, std::optional<QString> receipt)
    {
        co_await record.captured(reference, receipt);
    }

    QVariantMap withWorldpayKeys(QVariantMap result, bool withError) const
    {
        if (m_provider != QLatin1String("worldpay"))
            return result;
        if (withError)
            result.insert(QStringLiteral("error"), errorMessage().isEmpty() ? QVariant() : QVariant(errorMessage()));
        result.insert(QStringLiteral("worldpayCustomerReceipt"), receipt ? QVariant(*receipt) : QVariant());
        if (outcomeUncertain())
            result.insert(QStringLiteral("outcomeUncertain"), true);
        return result;
    }

    QString m_provider;
};
