#include "features/checkout/checkout_flow.h"

#include "core/backend/crash_report_service.h"
#include "core/base/await_at_most.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/checkout/card_payment_labels.h"
#include "features/checkout/payment_screen.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "ordering/order_log_update.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/payment_amount.h"
#include "payments/payment_journal.h"
#include "payments/payment_terminal_factory.h"
#include "payments/provider_credentials.h"
#include "payments/terminal_use.h"
#include "payments/teya/teya_storage.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include <QDebug>
#include <QTimer>

#include <utility>

namespace {

using namespace std::chrono_literals;

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
QString worldpayReportLabel() { return QStringLiteral("Pay by Card (Worldpay)"); }
QString teyaReportLabel() { return QStringLiteral("Pay by Card (Teya)"); }
QString worldpay() { return QStringLiteral("worldpay"); }
QString teya() { return QStringLiteral("teya"); }
QString dojo() { return QStringLiteral("dojo"); }
QString connectionIssue() { return QStringLiteral("Card Machine Connection Issue. Please try again or notify staff."); }
QString teyaExpired() { return QStringLiteral("Teya session expired. Please re-configure Teya in Control Panel."); }
QString teyaNoTerminal() { return QStringLiteral("Teya terminal not configured. Please set up Teya in Control Panel."); }
QString dojoNoTerminal() { return QStringLiteral("Dojo terminal not configured. Please set up Dojo in Control Panel."); }
QString unknownCurrency()
{
    return QStringLiteral("Card payment is not available for this shop's currency. Please pay at the counter.");
}
QString notRecorded() { return QStringLiteral("Card payment is not available right now. Please pay at the counter."); }
QString teyaIncomplete(const QString& terminalId, const QString& storeId)
{
    return QStringLiteral("Teya configuration incomplete (terminalId: \"%1\", storeId: \"%2\"). Please re-configure in Control Panel.")
        .arg(terminalId, storeId);
}

// A Worldpay or Teya screen still open after 90 s is reported once; the report changes nothing.
// Destroying the timer cancels the report.
std::unique_ptr<QTimer> startPaymentReport(const QString& label)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [label] { fireAndForget(CrashReportService::reportNoResponse(label)); });
    timer->start(Clock::realMs(90s));
    return timer;
}

QString textAt(const std::optional<Json>& object, const char* key)
{
    if (!object || !object->is_object() || !object->contains(key) || (*object)[key].is_null())
        return {};
    const Json& value = (*object)[key];
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

std::optional<QString> noneWhenEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool isTrue(const QVariantMap& result, const char* key)
{
    const QVariant value = result.value(QLatin1String(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QString> textOf(const QVariantMap& result, const char* key)
{
    const QVariant value = result.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// The longest a customer waits for the terminal, and again for an earlier payment on it to settle.
constexpr Clock::Duration terminalWaitLimit = 5s;

// The terminal may still show an earlier payment's amount: a card presented there pays for that.
QString terminalBusy()
{
    return QStringLiteral("The card machine is still busy with an earlier payment. Please do not use it, and ask a member of "
                          "staff.");
}

// Whether the terminal is free of earlier payments, told through `free` so that an answer coming
// after the customer's wait harms nothing.
QCoro::Task<> settleTerminal(QString provider, Json terminal, std::shared_ptr<bool> free)
{
    *free = co_await PaymentSettler::instance()->settleTerminal(provider, terminal);
}

// The payments not taken that are still open at the terminal: a customer turned away there may
// still pay the amount one of them left on it.
QCoro::Task<QStringList> openAt(QString terminalKey)
{
    QStringList open;
    const QList<PaymentJournalEntry> entries = co_await PaymentJournal::entries();
    for (const PaymentJournalEntry& entry : entries) {
        if (!entry.captured() && TerminalUse::keyOf(entry.provider, entry.terminal) == terminalKey)
            open << entry.id;
    }
    co_return open;
}

QStringList idsOf(const std::optional<QString>& entryId)
{
    return entryId ? QStringList{*entryId} : QStringList{};
}

// The idle dialog's "No" reaches the running terminal through this.
QCoro::Task<> cancelTerminal(QPointer<PaymentTerminal> terminal)
{
    if (terminal)
        co_await terminal->cancelPayment();
}

QCoro::Task<> sendIgnoringFailure(int orderLogId, Json body)
{
    try {
        co_await OrderLogUpdate::send(orderLogId, std::move(body));
    } catch (const std::exception&) {
        // Best effort: the log never holds up a payment.
    }
}

Json ids(std::initializer_list<std::pair<const char*, QString>> values)
{
    Json object = Json::object();
    for (const auto& [key, value] : values)
        object[key] = value.toStdString();
    return object;
}

}  // namespace

std::optional<PaymentRequest> CheckoutFlow::_cardAmount()
{
    const std::optional<QString> currency = payment_amount::currencyCodeFromSymbol(KioskConfig::currencySymbol());
    if (!currency) {
        qWarning().noquote() << "[Checkout] No card payment: the currency symbol" << KioskConfig::currencySymbol()
                             << "names no currency a terminal can charge";
        _abandonCardPayment(unknownCurrency(), 5);
        return std::nullopt;
    }
    const double total = money::round2(m_order.total);
    return PaymentRequest{.amountMinor = payment_amount::toMinorUnits(*currency, total),
                          .currencyCode = *currency,
                          .currencySymbol = KioskConfig::currencySymbol(),
                          .amountText = money::format(total),
                          .orderLogId = m_orderLogId};
}

void CheckoutFlow::_resetCart()
{
    _setProcessing(false);
    InactivityService::instance()->setIsPaymentProcessing(false);
    InactivityService::instance()->resume();
}

void CheckoutFlow::_abandonCardPayment(const QString& reason, int seconds)
{
    _resetCart();
    _showSnackBar(reason, seconds);
}

void CheckoutFlow::_abandonAfterFailure()
{
    // Only the backend's poll says the kiosk itself is offline: a provider that cannot be reached
    // is that provider's trouble, which the notice tells.
    if (KioskConfig::internetOffline())
        _resetCart();
    else
        _abandonCardPayment(connectionIssue(), 4);
}

void CheckoutFlow::_showSnackBar(const QString& text, int seconds)
{
    if (_mounted() && m_start.showNotice)
        m_start.showNotice(text, seconds);
}

PaymentJournalEntry CheckoutFlow::_journalTemplate(const QString& provider, const PaymentRequest& request, Json terminal) const
{
    return {.provider = provider,
            .testMode = KioskConfig::isTestPaymentEnabled(),
            .orderLogId = m_orderLogId,
            .amountMinor = request.amountMinor,
            .currencyCode = request.currencyCode,
            .terminal = std::move(terminal),
            .paymentLabel = card_payment_labels::label(),
            .receipt = m_order.receipt(card_payment_labels::label()).stored()};
}

QCoro::Task<> CheckoutFlow::_processWorldpayPayment(QString licenseKey)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    if (KioskConfig::internetOffline()) {
        _resetCart();
        co_return;
    }
    const std::optional<PaymentRequest> amount = _cardAmount();
    if (!amount)
        co_return;
    std::unique_ptr<QTimer> report = startPaymentReport(worldpayReportLabel());
    const WorldpayTerminalSetup setup{.paypointRef = KioskConfig::worldpayPaypointRef(),
                                      .posId = KioskConfig::worldpayPosId(),
                                      .posReference = KioskConfig::worldpayPosReference(),
                                      .licenseKey = licenseKey,
                                      .isLive = provider_credentials::isLiveWorldpay(KioskConfig::worldpayEnvironment())};
    qInfo().noquote() << QStringLiteral("[Worldpay] _processWorldpayPayment → starting. paypointRef=%1, amount=%2 %3, production=%4")
                             .arg(setup.paypointRef)
                             .arg(amount->amountMinor)
                             .arg(amount->currencyCode, setup.isLive ? QStringLiteral("true") : QStringLiteral("false"));
    std::optional<QVariant> result;
    bool failed = false;
    try {
        const auto& make = PaymentTerminalFactory::instance().worldpay;
        if (!make)
            throw std::runtime_error("no Worldpay terminal is built into this kiosk");
        const Json terminalIds = ids({{"paypoint_ref", setup.paypointRef}});
        result = co_await _showPaymentScreen(make(setup), *amount, terminalIds);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Worldpay] _processWorldpayPayment failed:" << error.what();
        failed = true;
    }
    report.reset();
    if (failed) {
        _abandonAfterFailure();
        co_return;
    }
    if (result)
        co_await _readPaymentResult(worldpay(), *result);
}

QCoro::Task<std::optional<QString>> CheckoutFlow::_resolveTeyaToken()
{
    const auto& resolve = PaymentTerminalFactory::instance().resolveTeyaToken;
    if (!resolve)
        throw std::runtime_error("no Teya terminal is built into this kiosk");
    co_return co_await resolve();
}

QCoro::Task<> CheckoutFlow::_processTeyaPayment()
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    if (KioskConfig::internetOffline()) {
        _resetCart();
        co_return;
    }
    const std::optional<PaymentRequest> amount = _cardAmount();
    if (!amount)
        co_return;
    const std::optional<Json> terminal = co_await TeyaStorage::loadTeyaTerminal();
    std::unique_ptr<QTimer> report = startPaymentReport(teyaReportLabel());

    std::optional<QString> token;
    bool tokenFailed = false;
    try {
        token = co_await _resolveTeyaToken();
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Teya] Token step failed:" << error.what();
        tokenFailed = true;
    }
    if (tokenFailed) {
        report.reset();
        _abandonAfterFailure();
        co_return;
    }
    if (!token) {
        report.reset();
        _abandonCardPayment(teyaExpired(), 4);
        co_return;
    }
    if (!terminal) {
        report.reset();
        _abandonCardPayment(teyaNoTerminal(), 4);
        co_return;
    }
    QString terminalId = textAt(terminal, "terminal_id");
    if (terminalId.isEmpty())
        terminalId = textAt(terminal, "id");
    const QString storeId = textAt(terminal, "store_id");
    qInfo().noquote() << QStringLiteral("[Teya] Payment — terminalId: %1 | storeId: %2 | amount: %3 %4")
                             .arg(terminalId, storeId)
                             .arg(amount->amountMinor)
                             .arg(amount->currencyCode);
    if (terminalId.isEmpty() || storeId.isEmpty()) {
        report.reset();
        _abandonCardPayment(teyaIncomplete(terminalId, storeId), 5);
        co_return;
    }
    const auto& make = PaymentTerminalFactory::instance().teya;
    if (!make) {
        report.reset();
        _abandonCardPayment(connectionIssue(), 4);
        co_return;
    }
    const TeyaTerminalSetup setup{.accessToken = *token, .storeId = storeId, .terminalId = terminalId};
    const Json terminalIds = ids({{"terminal_id", terminalId}, {"store_id", storeId}});
    const std::optional<QVariant> result = co_await _showPaymentScreen(make(setup), *amount, terminalIds);
    report.reset();
    if (result)
        co_await _readPaymentResult(teya(), *result);
}

QCoro::Task<> CheckoutFlow::_processDojPayment()
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    if (!_mounted())
        co_return;
    if (KioskConfig::internetOffline()) {
        _resetCart();
        co_return;
    }
    const std::optional<PaymentRequest> amount = _cardAmount();
    if (!amount)
        co_return;
    std::optional<Json> terminal = m_start.dojoTerminal;
    if (!terminal)
        terminal = co_await DojoTerminalStore::load();
    const auto& make = PaymentTerminalFactory::instance().dojo;
    if (!terminal || !make) {
        _abandonCardPayment(terminal ? connectionIssue() : dojoNoTerminal(), 4);
        co_return;
    }
    QString terminalId = textAt(terminal, "terminalId");
    if (terminalId.isEmpty())
        terminalId = textAt(terminal, "id");
    // The terminal map holds no secret: ids, names and states.
    qInfo().noquote() << QStringLiteral("[Dojo] Using terminalId: \"%1\" from terminal: ").arg(terminalId)
                             + QString::fromStdString(terminal->dump());
    // The key the terminal was chosen with: the test payment credentials in test-payment mode.
    const provider_credentials::Dojo credentials = provider_credentials::dojo();
    const DojoTerminalSetup setup{.apiKey = credentials.apiKey,
                                  .resellerId = noneWhenEmpty(credentials.resellerId),
                                  .softwareHouseId = noneWhenEmpty(credentials.softwareHouseId),
                                  .terminalId = terminalId};
    const Json terminalIds = ids({{"terminal_id", terminalId}});
    const std::optional<QVariant> result = co_await _showPaymentScreen(make(setup), *amount, terminalIds);
    if (result)
        co_await _readPaymentResult(dojo(), *result);
}

QCoro::Task<std::optional<QVariant>> CheckoutFlow::_showPaymentScreen(std::unique_ptr<PaymentTerminal> terminal,
                                                                       PaymentRequest request, Json terminalIds)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const QString provider = terminal->provider();
    // Whatever an earlier payment left open is settled first: a session it left live would keep
    // the terminal busy, or take this customer's card for it. A provider that does not answer is
    // not this customer's wait: the rest settles while the customer pays.
    co_await PaymentSettler::instance()->settleBeforePayment();
    // The terminal is this payment's until its screen has gone. An earlier payment the provider may
    // still run there is settled first, under the hold: a new one would meet it busy. The customer
    // waits a few seconds at most for either.
    const QString terminalKey = TerminalUse::keyOf(provider, terminalIds);
    QCoro::Task<std::optional<TerminalUse::Hold>> turn = TerminalUse::take(terminalKey, terminalWaitLimit);
    const std::optional<TerminalUse::Hold> terminalHeld = co_await std::move(turn);
    const auto terminalFree = std::make_shared<bool>(false);
    if (terminalHeld) {
        QCoro::Task<> settling = settleTerminal(provider, terminalIds, terminalFree);
        QCoro::Task<> bounded = awaitAtMost(std::move(settling), terminalWaitLimit);
        co_await std::move(bounded);
    }
    if (!*terminalFree) {
        qWarning().noquote() << "[Checkout] The" << provider << "terminal is still busy with an earlier payment";
        const QStringList openThere = co_await openAt(terminalKey);
        const std::function<void()> busy = [this] { _abandonCardPayment(terminalBusy(), 5); };
        co_await _sendCustomerToStaff(openThere, busy);
        co_return std::nullopt;
    }
    if (m_orderLogId)
        co_await sendIgnoringFailure(*m_orderLogId, OrderLogUpdate::cardPaymentInitiated(provider));
    if (!_mounted())
        co_return std::nullopt;

    // Its story is written down before the terminal sends anything that can charge the card.
    PaymentJournalEntry entryTemplate = _journalTemplate(provider, request, terminalIds);
    const std::optional<QString> guestRef = co_await KioskStorage::loadGuestRef();
    entryTemplate.order = m_order.placeOrderBody(card_payment_labels::method(), guestRef);
    m_record = PaymentRecord(entryTemplate);
    request.record = m_record;

    m_placed = false;
    m_confirmed = false;
    PaymentTerminal* running = terminal.release();
    m_terminal = running;
    running->setSuccessHandler([self](PaymentCapture capture) { return self->_onPaymentCaptured(std::move(capture)); });
    InactivityService* inactivity = InactivityService::instance();
    // The screen has its own time limits: no idle dialog gives the payment up while a terminal may
    // be waiting for the card.
    inactivity->setPaymentScreenShowing(true);
    QObject::connect(running, &PaymentTerminal::paymentProcessingChanged, running, [running] {
        InactivityService::instance()->setIsPaymentProcessing(running->paymentProcessing());
    });
    const QPointer<PaymentTerminal> cancellable(running);
    inactivity->paymentCancelCallback = [cancellable] { return cancelTerminal(cancellable); };
    // A screen that cannot tell whether the card was taken sends its customer to staff.
    running->setStaffNoticeHandler([record = m_record](std::function<void()> show) {
        return _sendCustomerToStaff(idsOf(record.openEntry()), std::move(show));
    });

    const PaymentScreen screen{.terminal = running, .currencySymbol = request.currencySymbol, .amountText = request.amountText};
    QCoro::Task<QVariant> shown = Navigator::instance()->push(screen.route());
    const int routeId = Navigator::instance()->topRouteId();
    m_paymentRouteId = routeId;
    QObject::connect(running, &PaymentTerminal::closed, running,
                     [routeId](const QVariantMap& result) { Navigator::instance()->popRoute(routeId, result); });
    running->start(request);

    const QVariant result = co_await shown;
    m_paymentRouteId = -1;
    inactivity->setPaymentScreenShowing(false);
    if (inactivity->paymentCancelCallback && m_terminal == running)
        inactivity->unregisterPaymentCancelCallback();
    // A success handler still placing the order keeps the terminal until it has finished.
    if (!m_successRunning)
        running->deleteLater();
    co_return result;
}

QCoro::Task<> CheckoutFlow::_onPaymentCaptured(PaymentCapture capture)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    m_successRunning = true;
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    // The terminal wrote the capture down the moment it saw it; a terminal that did not is caught up.
    if (!m_record.openEntry())
        co_await m_record.begin(capture.reference);
    if (!m_record.wasCaptured())
        co_await m_record.captured(capture.reference, capture.customerReceipt);
    const std::optional<QString> entryId = m_record.openEntry();
    if (entryId)
        m_placed = co_await _placeCapturedOrder(*entryId);
    if (!m_placed && m_paymentRouteId >= 0)
        Navigator::instance()->popRoute(m_paymentRouteId, QVariantMap{{QStringLiteral("success"), false}});
    m_successRunning = false;
    if (m_terminal && m_paymentRouteId < 0)
        m_terminal->deleteLater();
}

QCoro::Task<> CheckoutFlow::_readPaymentResult(QString provider, QVariant route)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const QVariantMap result = route.toMap();
    // The screen is gone: what is left of this payment is the settler's from now on.
    m_record.release();
    if (isTrue(result, "success") || m_placed)
        co_return;
    InactivityService::instance()->setIsPaymentProcessing(false);
    // The journal could not write the payment down, so the terminal sent nothing that can charge.
    if (isTrue(result, "notRecorded")) {
        _abandonCardPayment(notRecorded(), 5);
        co_return;
    }
    // Taken, its order not placed yet: the cart's card payments wait for it, and the payment never
    // counts as failed.
    if (m_record.wasCaptured())
        co_return;
    const std::optional<QString> entryId = m_record.openEntry();
    std::optional<PaymentJournalEntry> open;
    if (entryId)
        open = co_await PaymentJournal::entry(*entryId);
    if (open) {
        _holdUnsettled(open->id);
        if (provider == worldpay() && isTrue(result, "openControlPanel") && _mounted())
            co_await control_panel_pin_dialog::showControlPanelPin(m_start.page);
        else if (isTrue(result, "autoHome") && _mounted())
            _returnHome();
        co_return;
    }
    // The terminal may have taken the card: the payment is not logged as failed.
    if (isTrue(result, "outcomeUncertain")) {
        _resetCart();
        if (isTrue(result, "autoHome") && _mounted())
            _returnHome();
        co_return;
    }
    if (provider == worldpay() && isTrue(result, "openControlPanel")) {
        _resetCart();
        if (_mounted())
            co_await control_panel_pin_dialog::showControlPanelPin(m_start.page);
        co_return;
    }
    if (provider == teya() && isTrue(result, "tryAgain")) {
        if (_mounted())
            fireAndForget(_processTeyaPayment());
        co_return;
    }
    if (isTrue(result, "network_error")) {
        _abandonAfterFailure();
        co_return;
    }
    if (m_orderLogId) {
        const Json failed = OrderLogUpdate::paymentFailed(provider, textOf(result, "error"), textOf(result, "worldpayCustomerReceipt"));
        co_await sendIgnoringFailure(*m_orderLogId, failed);
    }
    _resetCart();
    if (isTrue(result, "autoHome") && _mounted())
        _returnHome();
}

void CheckoutFlow::_holdUnsettled(const QString& entryId)
{
    qInfo().noquote() << "[Checkout] The outcome of card payment" << entryId << "is not known yet; the settler takes it over";
    _hold(m_start.owner, entryId);
    _resetCart();
    fireAndForget(PaymentSettler::instance()->settleAll());
}
