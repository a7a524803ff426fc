#pragma once

#include "payments/payment_record.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the checkout asks of a card terminal: the amount in minor units of an ISO currency, with the
// texts the screen's header shows, the order log the payment belongs to, and the journal the
// terminal tells its steps to.
struct PaymentRequest
{
    qint64 amountMinor = 0;
    QString currencyCode;
    QString currencySymbol;
    QString amountText;
    std::optional<int> orderLogId;
    PaymentRecord record;
};

// A payment the terminal approved, as the checkout records it before placing the order.
struct PaymentCapture
{
    QString provider;
    // The provider's reference of the approved payment (transaction, request or session id).
    QString reference;
    std::optional<QString> customerReceipt;
};

// The one interface the checkout's payment screen sees. A provider runs its payment flow behind it,
// moving through the steps and filling the fields the step views read. It ends either by calling
// the success handler once (the capture; the screen stays up while the order is placed) or by
// closing with a result map that the checkout reads.
class PaymentTerminal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A payment terminal comes from its provider")
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString provider READ provider CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool outcomeUncertain READ outcomeUncertain NOTIFY stateChanged)
    Q_PROPERTY(bool cancelRequested READ cancelRequested NOTIFY stateChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)
    Q_PROPERTY(int autoHomeSeconds READ autoHomeSeconds NOTIFY autoHomeSecondsChanged)
    // The top "Cancel" control was pressed (Teya): the screen is closing.
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY stateChanged)
    // Worldpay's fields: the licence key is being refreshed; the failure needs staff in the control
    // panel; the terminal's last prompt, and a count that moves with every new prompt (each one
    // fades in).
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
    Q_PROPERTY(bool needsSettings READ needsSettings NOTIFY stateChanged)
    Q_PROPERTY(QString notificationText READ notificationText NOTIFY notificationChanged)
    Q_PROPERTY(int notificationCount READ notificationCount NOTIFY notificationChanged)
    // The customer is paying at the terminal: the idle timer holds and its dialog closes.
    Q_PROPERTY(bool paymentProcessing READ paymentProcessing NOTIFY paymentProcessingChanged)
    // The provider's host does not answer right now (the kiosk's own connection may be fine).
    Q_PROPERTY(bool providerUnreachable READ providerUnreachable NOTIFY stateChanged)

public:
    enum class Step { Connecting, Waiting, Presenting, Processing, Success, Failed };
    Q_ENUM(Step)

    using SuccessHandler = std::function<QCoro::Task<>(PaymentCapture)>;
    // Sends the customer to staff, by calling show, once the payment says someone may act on it by
    // hand.
    using StaffNoticeHandler = std::function<QCoro::Task<>(std::function<void()> show)>;

    // Seconds the failure view waits for a choice before the screen closes with "autoHome".
    static constexpr int autoHomeStartSeconds = 60;

    // The failure text of a cancel the provider could not confirm: the card may have been taken
    // meanwhile, so the customer is not told the payment was cancelled.
    static QString unconfirmedCancelText();

    explicit PaymentTerminal(QObject* parent = nullptr);

    // "worldpay", "teya" or "dojo": the payment type the order log records.
    virtual QString provider() const = 0;
    // Starts the payment; the flow runs on the event loop from here.
    virtual void start(const PaymentRequest& request) = 0;
    // The step views' "Cancel Payment".
    Q_INVOKABLE virtual void cancelSession() = 0;
    // The failure view's "Try Again".
    Q_INVOKABLE virtual void tryAgain() = 0;
    // The failure view's "Close".
    Q_INVOKABLE virtual void closeFailed();
    // The failure view's "Cancel" (Worldpay).
    Q_INVOKABLE virtual void cancelFailed();
    // The failure view's "Go to Settings" (Worldpay): closes asking for the control panel.
    Q_INVOKABLE virtual void goToSettings();
    // The top "Cancel" control (Teya): closes at once, unless already closing or finished; the
    // provider cancels its running request when the screen is taken down. A provider whose cancel
    // can leave the outcome unknown says so first, as its "Cancel Payment" does.
    Q_INVOKABLE virtual void cancelAndClose();
    // The kiosk gives the payment up (the inactivity dialog's "No" or its countdown): cancels at the
    // terminal and completes once the cancel was asked for.
    virtual QCoro::Task<> cancelPayment();

    // Awaited by the flow once the payment is approved.
    void setSuccessHandler(SuccessHandler handler) { m_onSuccess = std::move(handler); }
    // Asked each time the outcome becomes uncertain: the failure view, which sends the customer to
    // staff, waits for it.
    void setStaffNoticeHandler(StaffNoticeHandler handler) { m_staffNotice = std::move(handler); }

    Step step() const { return m_step; }
    QString statusText() const { return m_statusText; }
    QString errorMessage() const { return m_errorMessage; }
    bool outcomeUncertain() const { return m_outcomeUncertain; }
    // The outcome is uncertain, and the staff notice handler has not shown it yet.
    bool staffNoticePending() const { return m_staffNoticePending; }
    bool cancelRequested() const { return m_cancelRequested; }
    bool finished() const { return m_finished; }
    int autoHomeSeconds() const { return m_autoHomeSeconds; }
    bool isClosed() const { return m_closed; }
    bool cancelling() const { return m_cancelling; }
    bool refreshing() const { return m_refreshing; }
    bool needsSettings() const { return m_needsSettings; }
    QString notificationText() const { return m_notificationText; }
    int notificationCount() const { return m_notificationCount; }
    bool paymentProcessing() const { return m_paymentProcessing; }
    bool providerUnreachable() const { return m_providerUnreachable; }

signals:
    void stepChanged();
    void stateChanged();
    void autoHomeSecondsChanged();
    void notificationChanged();
    void paymentProcessingChanged();
    // The screen's route closes with this result map; emitted once.
    void closed(const QVariantMap& result);

protected:
    void setStep(Step step);
    void setStatusText(const QString& text);
    void setErrorMessage(const QString& text);
    void setOutcomeUncertain(bool uncertain);
    void setCancelRequested(bool requested);
    void setFinished(bool finished);
    void setRefreshing(bool refreshing);
    void setNeedsSettings(bool needsSettings);
    // Stores a new prompt from the terminal; the prompt view fades it in.
    void setNotificationText(const QString& text);
    void setPaymentProcessing(bool processing);
    void setProviderUnreachable(bool unreachable);
    // Clears the failure fields before a new attempt on the same screen (the last prompt stays).
    void resetForRetry();

    QCoro::Task<> callSuccessHandler(PaymentCapture capture);
    // Closes with the map unless already closed; stops the countdown.
    void closeWith(QVariantMap result);
    // The journal could not write the payment down, so nothing that can charge the card was sent:
    // closes with {"success": false, "notRecorded": true}, for the checkout to offer the counter.
    void closeNotRecorded();
    // The failure view's countdown: one tick a kiosk second, held while the kiosk is offline; at 0
    // the screen closes with the map from autoHomeResult().
    void startAutoHomeCountdown();
    void stopAutoHomeCountdown();
    virtual QVariantMap autoHomeResult() const;
    // The "Close" map of this provider; "Cancel" closes with it too.
    virtual QVariantMap closeResult() const;
    // The "Go to Settings" map of this provider.
    virtual QVariantMap settingsResult() const;

private:
    void tickAutoHome();

    Step m_step = Step::Connecting;
    QString m_statusText;
    QString m_errorMessage;
    bool m_outcomeUncertain = false;
    bool m_staffNoticePending = false;
    bool m_cancelRequested = false;
    bool m_finished = false;
    bool m_closed = false;
    bool m_cancelling = false;
    bool m_refreshing = false;
    bool m_needsSettings = false;
    QString m_notificationText;
    int m_notificationCount = 0;
    bool m_paymentProcessing = false;
    bool m_providerUnreachable = false;
    int m_autoHomeSeconds = autoHomeStartSeconds;
    QTimer m_autoHomeTimer;
    SuccessHandler m_onSuccess;
    StaffNoticeHandler m_staffNotice;
};
