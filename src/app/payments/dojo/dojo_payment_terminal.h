#pragma once

#include "payments/dojo/dojo_service.h"
#include "payments/payment_terminal.h"

#include <QObject>
#include <QString>

#include <optional>

struct PaymentTerminalFactory;

// A card payment on a Dojo terminal: a payment intent for the amount, a terminal session for it on
// the chosen terminal, then the session's status read once a second for at least 90 counted
// passes. A signature check is accepted by itself. Whatever ends the payment in doubt (a cancel,
// "Expired", a failed read, the passes running out) reads the session's final state for a bounded
// time first, so a card taken at that moment still ends as a paid order; a session left running is
// cancelled before the payment is given up.
class DojoPaymentTerminal : public PaymentTerminal
{
    Q_OBJECT

public:
    DojoPaymentTerminal(DojoAccount account, QString terminalId, QObject* parent = nullptr);
    // Removed before an outcome: the running session is cancelled in the background.
    ~DojoPaymentTerminal() override;

    // Makes the checkout's Dojo terminals from now on.
    static void registerWith(PaymentTerminalFactory& factory);

    QString provider() const override;
    void start(const PaymentRequest& request) override;
    void cancelSession() override;
    // Completes once the session is cancelled and its final state read.
    QCoro::Task<> cancelPayment() override;
    // Only after a failure whose outcome is certain: a new intent and session on the same screen.
    void tryAgain() override;

private:
    enum class Outcome { Captured, Declined, Canceled, Unknown, Abandoned };
    // The outcome a session status settles, if any ("Expired" settles none: the card may still be taken).
    static std::optional<Outcome> _settledOutcome(const QString& status);

    QCoro::Task<> _startPayment(int attempt);
    QCoro::Task<> _cancel();
    QCoro::Task<> _pollStatus(int attempt, QString sessionId);
    // Reads the session until it shows its outcome or the bound passes; a session still running
    // then is cancelled and read once more. Abandoned when another path took the payment over.
    QCoro::Task<Outcome> _settle(int attempt, QString sessionId, bool cancelling);
    QCoro::Task<> _endInDoubt(int attempt, QString sessionId, QString message);
    QCoro::Task<> _cancelAndSettle(int attempt, std::optional<QString> intentId, QString sessionId);
    QCoro::Task<> _succeed(int attempt, QString sessionId);
    void _applyNotificationEvents(const Json& events);
    void _fail(const QString& message, bool uncertain);
    // This attempt still runs and no outcome is reached.
    bool _running(int attempt) const;

    DojoAccount m_account;
    QString m_terminalId;
    PaymentRequest m_request;
    int m_attempt = 0;
    bool m_captured = false;
    // A cancel came while the intent or the session was being created.
    bool m_creationToCancel = false;
    std::optional<QString> m_paymentIntentId;
    std::optional<QString> m_terminalSessionId;
    qsizetype m_seenEventCount = 0;
};
