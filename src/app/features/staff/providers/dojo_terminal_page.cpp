/*
 * Supplies the Dojo terminal list with its data and cards, and carries out the choice of a
 * terminal. The base class loads through _fetch and builds each card through _row. A tap runs from
 * chooseTerminal into the _selectTerminal coroutine, which awaits the select action and only then
 * changes the selected terminal. That terminal feeds both the banner and the cards' "selected"
 * flag, so every change to it is followed by refreshRows.
 */
#include "features/staff/providers/dojo_terminal_page.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "features/staff/providers/provider_formats.h"
#include "payments/dojo/dojo_service.h"

#include <QPointer>

using provider_formats::firstText;

namespace {

// Lets an id left blank reach DojoAccount as no id at all instead of as an empty text.
std::optional<QString> presentOrNone(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The text of a key that is present, even when it is empty, as the matching id reads it.
std::optional<QString> presentText(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    return value ? std::optional<QString>(item_fields::textOf(*value)) : std::nullopt;
}

}  // namespace

DojoTerminalPageState::DojoTerminalPageState(QObject* parent) : ProviderListState(parent)
{
    // The running timer is itself the confirmation state, as confirmationShown returns isActive. A
    // single-shot timer is already inactive when it times out, so the signal makes the view read
    // false.
    m_confirmationTimer.setSingleShot(true);
    connect(&m_confirmationTimer, &QTimer::timeout, this, &DojoTerminalPageState::confirmationShownChanged);
}

QVariant DojoTerminalPageState::currentTerminal() const
{
    return m_selectedTerminal ? provider_formats::toVariant(*m_selectedTerminal) : QVariant();
}

void DojoTerminalPageState::setCurrentTerminal(const QVariant& terminal)
{
    const Json value = provider_formats::fromVariant(terminal);
    // Anything but a map, null included, clears the selection.
    m_selectedTerminal = value.is_object() ? std::optional<Json>(value) : std::nullopt;
    emit currentTerminalChanged();
    refreshRows();
}

QString DojoTerminalPageState::activeBanner() const
{
    if (!m_selectedTerminal)
        return {};
    const QString id = displayId(*m_selectedTerminal);
    // Two lookups, because firstText stops at the first key present: with a blank "name" a joint
    // lookup would never reach "terminalName". A name "Front" with id "T1" gives "Active terminal:
    // Front (T1)".
    QString name = firstText(*m_selectedTerminal, {"name"}).trimmed();
    if (name.isEmpty())
        name = firstText(*m_selectedTerminal, {"terminalName"}).trimmed();
    return QStringLiteral("Active terminal: ") + (name.isEmpty() ? id : name + QStringLiteral(" (") + id + u')');
}

void DojoTerminalPageState::setSelectAction(const QVariant& action)
{
    // A value of another type converts to an empty function, and _selectTerminal then marks the
    // terminal without storing anything.
    m_selectAction = action.value<DojoTerminalSelected>();
    emit selectActionChanged();
}

void DojoTerminalPageState::chooseTerminal(int index)
{
    // The index comes from the view, so it is checked against the list as it is now. The terminal
    // is passed by value, which lets a reload replace the list while the choice is being stored.
    if (m_selecting || index < 0 || index >= items().size())
        return;
    fireAndForget(_selectTerminal(items().at(index)));
}

// The select action's own failures are its to report: a failure leaves the cards without taps,
// and BACK still leaves.
QCoro::Task<> DojoTerminalPageState::_selectTerminal(Json terminal)
{
    // The page may be destroyed while the action is awaited, so no member may be touched after
    // that until this pointer has been checked.
    const QPointer<DojoTerminalPageState> self(this);
    m_selecting = true;
    emit selectingChanged();
    // A local copy keeps the function and its captures alive until its coroutine ends, even if
    // setSelectAction replaces the member meanwhile.
    const DojoTerminalSelected action = m_selectAction;
    if (action) {
        QCoro::Task<> storing = action(terminal);
        co_await std::move(storing);
    }
    if (!self)
        co_return;
    m_selectedTerminal = std::move(terminal);
    emit currentTerminalChanged();
    refreshRows();
    m_selecting = false;
    emit selectingChanged();
    // Started before the signal, since the view answers it by asking whether the timer is active.
    m_confirmationTimer.start(Clock::realMs(confirmationTime));
    emit confirmationShownChanged();
}

QString DojoTerminalPageState::displayId(const Json& terminal)
{
    const QString terminalId = firstText(terminal, {"terminalId"});
    return terminalId.isEmpty() ? firstText(terminal, {"id"}) : terminalId;
}

// Presence decides, not content: with an empty "id" and a "terminalId" of "T1" the result is
// empty, whereas displayId would show "T1".
QString DojoTerminalPageState::matchingId(const Json& terminal)
{
    if (const std::optional<QString> id = presentText(terminal, "id"))
        return *id;
    return presentText(terminal, "terminalId").value_or(QString());
}

QString DojoTerminalPageState::tidOf(const Json& terminal)
{
    // Once "properties" holds a "tid", that one is used even if it reads as empty. The terminal's
    // own "tid" counts only when there is none inside.
    const Json* properties = item_fields::valueAt(terminal, "properties");
    if (properties && properties->is_object() && item_fields::valueAt(*properties, "tid"))
        return firstText(*properties, {"tid"});
    return firstText(terminal, {"tid"});
}

bool DojoTerminalPageState::_isSelectedTerminal(const std::optional<Json>& selected, const Json& terminal)
{
    if (!selected)
        return false;
    const QString selectedId = matchingId(*selected);
    // Empty ids never match; otherwise every terminal without an id would be marked as soon as the
    // selected one had none.
    return !selectedId.isEmpty() && selectedId == matchingId(terminal);
}

QCoro::Task<QList<Json>> DojoTerminalPageState::_fetch()
{
    // The account stays in the coroutine's frame, so it outlives the awaited request.
    const DojoAccount account{m_apiKey, presentOrNone(m_resellerId), presentOrNone(m_softwareHouseId)};
    co_return co_await DojoService::fetchTerminals(account);
}

QVariantMap DojoTerminalPageState::_row(const Json& terminal) const
{
    const QString id = displayId(terminal);
    const QString tid = tidOf(terminal);
    const QString status = firstText(terminal, {"status"});
    const QString dash = QStringLiteral("—");
    return {{QStringLiteral("terminalId"), id.isEmpty() ? dash : id},
            {QStringLiteral("tid"), tid.isEmpty() ? dash : tid},
            {QStringLiteral("status"), status.isEmpty() ? QStringLiteral("Unknown") : status},
            {QStringLiteral("ready"), provider_formats::isReadyStatus(status)},
            {QStringLiteral("lastUpdated"), provider_formats::formatDate(firstText(terminal, {"updatedAt", "updated_at"}))},
            {QStringLiteral("selected"), _isSelectedTerminal(m_selectedTerminal, terminal)}};
}
