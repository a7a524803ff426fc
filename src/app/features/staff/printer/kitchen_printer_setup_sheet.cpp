/*
 * Holds the state of the printer setup sheet and does the work of its buttons. load() fills the
 * form from storage, then press() starts run(), where all three actions share the address check,
 * the connection and the error report; only Connect stores anything. Both coroutines can outlive
 * the sheet, so they check a QPointer before touching members after a suspension.
 */
#include "features/staff/printer/kitchen_printer_setup_sheet.h"

#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/staff/printer/printer_diagnosis.h"
#include "printing/kitchen_printer.h"
#include "printing/printer_test_page.h"

namespace {

const QString kIpField = QStringLiteral("ip");
const QString kPortField = QStringLiteral("port");

// Only strings count: a port stored as a JSON number is treated as missing, and load() then fills
// in the default port.
std::optional<QString> sheetSetting(const Json& settings, const char* key)
{
    const auto value = settings.find(key);
    if (value == settings.end() || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString successText(KitchenPrinterSetupSheetState::Action action, const QString& ip, int port)
{
    switch (action) {
    case KitchenPrinterSetupSheetState::Action::Connect:
        return QStringLiteral("Printer connected and settings saved.");
    case KitchenPrinterSetupSheetState::Action::Check:
        return QStringLiteral("Printer is online at %1:%2.").arg(ip).arg(port);
    case KitchenPrinterSetupSheetState::Action::TestPage:
        return QStringLiteral("Test page sent to printer.");
    }
    return {};
}

}  // namespace

// Both controllers are children of this object and are deleted with it.
KitchenPrinterSetupSheetState::KitchenPrinterSetupSheetState(QObject* parent)
    : QObject(parent), m_ip(new TextEditingController(this)), m_port(new TextEditingController(this))
{
}

// Loading earlier would miss the panel's switch value, which load() falls back on when no choice
// is stored.
void KitchenPrinterSetupSheetState::componentComplete()
{
    fireAndForget(load());
}

void KitchenPrinterSetupSheetState::setPanelPrinterEnabled(bool enabled)
{
    if (m_panelPrinterEnabled == enabled)
        return;
    m_panelPrinterEnabled = enabled;
    emit panelPrinterEnabledChanged();
}

// Changes the form only; the choice reaches storage when Connect succeeds.
void KitchenPrinterSetupSheetState::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    clearMsg();
    if (!enabled)
        dismissKeyboard();
    emit enabledChanged();
}

TextEditingController* KitchenPrinterSetupSheetState::keyboardController() const
{
    if (m_keyboardTarget == kIpField)
        return m_ip;
    if (m_keyboardTarget == kPortField)
        return m_port;
    return nullptr;
}

// An unknown field name still clears the message but leaves the keyboard's target as it was.
void KitchenPrinterSetupSheetState::focusField(const QString& field)
{
    clearMsg();
    if (field == kIpField || field == kPortField)
        setKeyboardTarget(field);
}

void KitchenPrinterSetupSheetState::dismissKeyboard()
{
    setKeyboardTarget({});
}

void KitchenPrinterSetupSheetState::press(Action action)
{
    fireAndForget(run(action));
}

QCoro::Task<> KitchenPrinterSetupSheetState::load()
{
    const QPointer<KitchenPrinterSetupSheetState> self(this);
    const Json settings = co_await KioskStorage::loadPrinterSettings();
    if (!self)
        co_return;
    m_ip->setText(sheetSetting(settings, "ip").value_or(QString()));
    m_port->setText(sheetSetting(settings, "port").value_or(QString::number(printer_diagnosis::defaultPort)));
    // Only the system writes "enabled", always as a boolean; anything else counts as not stored.
    const auto enabled = settings.find("enabled");
    m_enabled = enabled != settings.end() && enabled->is_boolean() ? enabled->get<bool>() : m_panelPrinterEnabled;
    m_loaded = true;
    // The switch value is announced before loaded, so a view waiting for loaded already has it.
    emit enabledChanged();
    emit loadedChanged();
}

QCoro::Task<> KitchenPrinterSetupSheetState::run(Action action)
{
    dismissKeyboard();
    const QString ip = m_ip->text().trimmed();
    const QString portText = m_port->text().trimmed();
    const int port = printer_diagnosis::portOf(portText);
    // Returns before the busy flag is set, so there is nothing to undo. The parsed port is used
    // only after this check has passed.
    if (const std::optional<QString> invalid = printer_diagnosis::validateIpPort(ip, portText)) {
        showMsg(*invalid, true);
        co_return;
    }
    setBusy(action, true);
    clearMsg();

    const QPointer<KitchenPrinterSetupSheetState> self(this);
    std::exception_ptr failure;
    try {
        // Stays empty for Connect and Check, which need only reach the printer.
        std::function<QByteArray()> document;
        if (action == Action::TestPage)
            document = printerTestPageBytes;
        KitchenPrinter::Limits limits;
        limits.connect = connectLimit;
        QCoro::Task<> reaching = KitchenPrinter::send(ip, quint16(port), document, limits);
        co_await reaching;
        // A sheet closed before the printer answered stores nothing.
        if (self && action == Action::Connect) {
            // Copied before the suspension, so the result reports the value that was stored even
            // if staff flip the switch during the save.
            const bool enabled = m_enabled;
            const QString storedPort = portText.isEmpty() ? QString::number(printer_diagnosis::defaultPort) : portText;
            QCoro::Task<> storing = KioskStorage::savePrinterSettings(enabled, ip, storedPort);
            co_await storing;
            // Follows the save, so a failed save leaves the running configuration unchanged. It
            // needs no member, so it also runs when the sheet closed during the save, keeping
            // configuration and storage in step.
            KioskConfig::setPrinterIp(ip);
            KioskConfig::setPrinterPort(storedPort);
            if (self) {
                m_result = enabled;
                emit resultChanged();
            }
        }
    } catch (...) {
        // Kept until after the try, so that success and failure both pass the closed-sheet check
        // and clear the busy flag before a message appears.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(action, false);
    if (failure)
        showMsg(printer_diagnosis::diagnosePrinterError(failure, ip, port), true);
    else
        showMsg(successText(action, ip, port));
}

void KitchenPrinterSetupSheetState::showMsg(const QString& text, bool isError)
{
    m_message = text;
    m_messageIsError = isError;
    emit messageChanged();
}

void KitchenPrinterSetupSheetState::clearMsg()
{
    if (m_message.isEmpty())
        return;
    m_message.clear();
    m_messageIsError = false;
    emit messageChanged();
}

// The enum value is the index: Connect 0, Check 1, TestPage 2. A further action needs a larger
// m_busy. One signal serves all three busy properties.
void KitchenPrinterSetupSheetState::setBusy(Action action, bool busy)
{
    m_busy[int(action)] = busy;
    emit busyChanged();
}

// The signal also refreshes keyboardController, which is derived from the target.
void KitchenPrinterSetupSheetState::setKeyboardTarget(const QString& target)
{
    if (m_keyboardTarget == target)
        return;
    m_keyboardTarget = target;
    emit keyboardTargetChanged();
}
