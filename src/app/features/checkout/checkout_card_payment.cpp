#include "features/checkout/checkout_flow.h"
#include "payments/teya/teya_storage.h"
#include "payments/dojo/dojo_terminal_store.h"

#include "core/backend/crash_report_service.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/cart/cart_screen.h"
#include "features/checkout/capture_recovery.h"
#include "features/checkout/payment_screen.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "ordering/order_log_update.h"
#include "payments/payment_amount.h"
#include "payments/payment_terminal_factory.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"

#include <QDebug>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
QString cardMethod() { return QStringLiteral("Online"); }
QString cardLabel() { return QStringLiteral("Pay by Card"); }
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

}  // namespace

std::optional<CheckoutFlow::CardAmount> CheckoutFlow::_cardAmount()
{
    const std::optional<QString> currency = payment_amount::currencyCodeFromSymbol(KioskConfig::currencySymbol());
    if (!currency) {
        qWarning().noquote() << "[Checkout] No card payment: the currency symbol" << KioskConfig::currencySymbol()
                             << "names no currency a terminal can charge";
        _abandonCardPayment(unknownCurrency(), 5);
        return std::nullopt;
    }
    const double total = money::round2(m_order.total);
    return CardAmount{.request = {.amountMinor = payment_amount::toMinorUnits(*currency, total),
                                  .currencyCode = *currency,
                                  .currencySymbol = KioskConfig::currencySymbol(),
                                  .amountText = money::format(total),
                                  .orderLogId = m_orderLogId}};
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

void CheckoutFlow::_abandonAfterFailure(bool networkError)
{
    if (networkError || KioskConfig::internetOffline()) {
        _resetCart();
        KioskConfig::setInternetOffline(true);
    } else {
        _abandonCardPayment(connectionIssue(), 4);
    }
}

void CheckoutFlow::_showSnackBar(const QString& text, int seconds)
{
    if (_mounted())
        m_cart->showSnackBar(text, seconds);
}

QCoro::Task<> CheckoutFlow::_processWorldpayPayment(QString licenseKey)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    if (KioskConfig::internetOffline()) {
        _resetCart();
        co_return;
    }
    const std::optional<CardAmount> amount = _cardAmount();
    if (!amount)
        co_return;
    std::unique_ptr<QTimer> report = startPaymentReport(worldpayReportLabel());
    const WorldpayTerminalSetup setup{.paypointRef = KioskConfig::worldpayPaypointRef(),
                                      .posId = KioskConfig::worldpayPosId(),
                                      .posReference = KioskConfig::worldpayPosReference(),
                                      .licenseKey = licenseKey,
                                      .isLive = KioskConfig::worldpayEnvironment() == QLatin1String("prod")
                                                || KioskConfig::worldpayEnvironment() == QLatin1String("production")};
    qInfo().noquote() << QStringLiteral("[Worldpay] _processWorldpayPayment → starting. paypointRef=%1, amount=%2 %3, production=%4")
                             .arg(setup.paypointRef)
                             .arg(amount->request.amountMinor)
                             .arg(amount->request.currencyCode, setup.isLive ? QStringLiteral("true") : QStringLiteral("false"));
    std::optional<QVariant> result;
    bool networkError = false;
    bool failed = false;
    try {
        const auto& make = PaymentTerminalFactory::instance().worldpay;
        if (!make)
            throw std::runtime_error("no Worldpay terminal is built into this kiosk");
        result = co_await _showPaymentScreen(make(setup), *amount);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Worldpay] _processWorldpayPayment failed:" << error.what();
        failed = true;
        networkError = ErrorHandler::isNetworkError(error);
    }
    report.reset();
    if (failed) {
        _abandonAfterFailure(networkError);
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
    const std::optional<CardAmount> amount = _cardAmount();
    if (!amount)
        co_return;
    const std::optional<Json> terminal = co_await TeyaStorage::loadTeyaTerminal();
    std::unique_ptr<QTimer> report = startPaymentReport(teyaReportLabel());

    std::optional<QString> token;
    bool tokenFailed = false;
    bool networkError = false;
    try {
        token = co_await _resolveTeyaToken();
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Teya] Token step failed:" << error.what();
        tokenFailed = true;
        networkError = ErrorHandler::isNetworkError(error);
    }
    if (tokenFailed) {
        report.reset();
        _abandonAfterFailure(networkError);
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
                             .arg(amount->request.amountMinor)
                             .arg(amount->request.currencyCode);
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
    const std::optional<QVariant> result = co_await _showPaymentScreen(make(setup), *amount);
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
    const std::optional<CardAmount> amount = _cardAmount();
    if (!amount)
        co_return;
    std::optional<Json> terminal = m_dojoTerminal;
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
    const DojoTerminalSetup setup{.apiKey = KioskConfig::dojoApiKey(),
                                  .resellerId = noneWhenEmpty(KioskConfig::dojoResellerId()),
                                  .softwareHouseId = noneWhenEmpty(KioskConfig::dojoSoftwareHouseId()),
                                  .terminalId = terminalId};
    const std::optional<QVariant> result = co_await _showPaymentScreen(make(setup), *amount);
    if (result)
        co_await _readPaymentResult(dojo(), *result);
}

QCoro::Task<std::optional<QVariant>> CheckoutFlow::_showPaymentScreen(std::unique_ptr<PaymentTerminal> terminal, CardAmount amount)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const QString provider = terminal->provider();
    if (m_orderLogId)
        co_await sendIgnoringFailure(*m_orderLogId, OrderLogUpdate::cardPaymentInitiated(provider));
    if (!_mounted())
        co_return std::nullopt;

    m_placed = false;
    m_paymentTaken = false;
    PaymentTerminal* running = terminal.release();
    m_terminal = running;
    running->setSuccessHandler([self](PaymentCapture capture) { return self->_onPaymentCaptured(std::move(capture)); });
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    const QPointer<PaymentTerminal> cancellable(running);
    inactivity->paymentCancelCallback = [cancellable] { return cancelTerminal(cancellable); };

    const PaymentScreen screen{.terminal = running,
                               .currencySymbol = amount.request.currencySymbol,
                               .amountText = amount.request.amountText};
    QCoro::Task<QVariant> shown = Navigator::instance()->push(screen.route());
    const int routeId = Navigator::instance()->topRouteId();
    m_paymentRouteId = routeId;
    QObject::connect(running, &PaymentTerminal::closed, running,
                     [routeId](const QVariantMap& result) { Navigator::instance()->popRoute(routeId, result); });
    running->start(amount.request);

    const QVariant result = co_await shown;
    m_paymentRouteId = -1;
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
    m_paymentTaken = true;
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    // Written down before anything else can fail: from here the customer's money is in the order.
    const std::optional<QString> guestRef = co_await KioskStorage::loadGuestRef();
    const CapturedOrder record{.provider = capture.provider,
                               .reference = capture.reference,
                               .orderLogId = m_orderLogId,
                               .paymentLabel = cardLabel(),
                               .customerReceipt = capture.customerReceipt,
                               .order = m_order.placeOrderBody(cardMethod(), guestRef, m_orderLogId)};
    // Claimed before it is stored, so the background recovery never places it beside this checkout.
    CaptureRecovery::instance()->claim(record.reference);
    co_await captured_orders::save(record);
    m_capture = record;
    m_capturedOrder = m_order;
    if (m_orderLogId)
        co_await sendIgnoringFailure(*m_orderLogId, OrderLogUpdate::paymentCaptured(capture.provider, capture.reference));

    m_quietRetry = false;
    m_captureAttempt = true;
    m_placed = co_await _placeOrder(cardMethod(), cardLabel(), m_orderLogId, capture.customerReceipt);
    m_captureAttempt = false;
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
    const bool worldpayScreen = provider == worldpay();
    if (worldpayScreen && isTrue(result, "openControlPanel")) {
        _resetCart();
        if (_mounted())
            co_await control_panel_pin_dialog::showControlPanelPin(m_cart);
        co_return;
    }
    if (isTrue(result, "success") || m_placed)
        co_return;
    // The card was charged: its order is placed again until the backend has it, and the payment
    // never counts as failed.
    if (m_paymentTaken)
        co_return;
    // The terminal may have taken the card: the payment is not logged as failed.
    if (isTrue(result, "outcomeUncertain")) {
        _resetCart();
        if (isTrue(result, "autoHome") && _mounted())
            _returnHome();
        co_return;
    }
    if (provider == teya() && isTrue(result, "tryAgain")) {
        if (_mounted())
            fireAndForget(_processTeyaPayment());
        co_return;
    }
    if (isTrue(result, "network_error")) {
        _resetCart();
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
