/*
 * Holds the typed texts of seven price fields for one menu item and sends the prices staff changed
 * to the backend in one request. Once both the screen and the item id are set, in either order,
 * the item is opened: its stored prices become texts, and a copy of those texts is kept. Keypad
 * presses edit the focused text. Saving checks the required fields, then builds the body from the
 * texts that differ from the copy. The request runs in a free coroutine that reaches the screen
 * and the sheet through guarded pointers, since either may be gone when the reply comes.
 */
#include "features/backoffice/kiosk_price_editor.h"

#include "core/backend/kiosk_api.h"
#include "core/base/error_text.h"
#include "core/base/fire_and_forget.h"
#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "core/config/kiosk_config.h"
#include "ordering/menu_cache_service.h"
#include "shell/navigator.h"

#include <cmath>

namespace {

// Matched to the keys array by index, so both must keep the same order. The first requiredFields
// entries are the mandatory ones.
const char* const kLabels[KioskPriceEditorState::fieldCount] = {
    "Kiosk Takeaway", "Kiosk Dine-in", "Kiosk Delivery", "Kiosk Strike", "Zelmo Price", "Meal Takeaway", "Meal Dine-in"};

// A field's text as a price; an empty text, or one that is no number, is 0.
double priceOf(QString text)
{
    // A text left at "4." while typing is read as "4".
    if (text.endsWith(u'.'))
        text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// A price as the item holds it: a number, or a number sent as text ("4.50"); anything else is none.
double storedPrice(const Json* value)
{
    if (!value)
        return 0.0;
    if (value->is_number())
        return value->get<double>();
    if (!value->is_string())
        return 0.0;
    bool ok = false;
    const double price = toQString(value->get<std::string>()).trimmed().toDouble(&ok);
    return ok && std::isfinite(price) ? price : 0.0;
}

// Not a coroutine: the path and body are built before they are awaited.
QCoro::Task<Json> postPrices(const Json& body)
{
    return KioskApi::post(QStringLiteral("control-panel/item-price"), body);
}

// Outlives the sheet: the save goes on when the sheet is closed meanwhile, and touches the list
// only while its screen is open.
QCoro::Task<> savePrices(QPointer<ItemManagementScreenState> screen, QPointer<KioskPriceEditorState> sheet,
                         QString itemId, Json body)
{
    // The parameters are taken by value, so the coroutine keeps its own copies while it waits. It
    // is started without anyone awaiting it, so failures have to be handled here.
    try {
        QCoro::Task<Json> request = postPrices(body);
        const Json reply = co_await std::move(request);
        // The kiosk's own menu follows at once, whether or not the list is still open.
        MenuCacheService::instance()->refreshAfterChangeHere();
        if (!screen)
            co_return;
        Json prices = Json::object();
        // Only the prices that were sent are passed on. A value in the reply wins over the one
        // sent: if 4.5 went out and the reply holds 4.6, the row gets 4.6.
        for (const char* key : KioskPriceEditorState::keys) {
            if (!body.contains(key))
                continue;
            const Json* taken = reply.is_object() ? item_fields::valueAt(reply, key) : nullptr;
            prices[key] = taken ? *taken : body[key];
        }
        screen->applyPrices(itemId, prices);
        if (sheet)
            sheet->close();
        screen->showToast(QStringLiteral("Price updated successfully."));
    } catch (const std::exception& error) {
        // Clearing the flag lets staff try again with their typed texts still in place. The
        // success path leaves it set, so save() takes no further tap while the sheet closes.
        if (sheet)
            sheet->setSaving(false);
        if (screen)
            screen->showToast(QStringLiteral("Failed to save price: ") + error_text::friendly(error), true);
    }
}

}  // namespace

// The index of a key is also the index of its text in m_texts and of its label. The backend body
// and the item itself use these same names.
const char* const KioskPriceEditorState::keys[fieldCount] = {
    "kiosk_takeaway_price", "kiosk_dine_in_price", "kiosk_delivery_price", "kiosk_strike_price",
    "zelmo_price", "meal_takeaway_price", "meal_dine_in_price"};

KioskPriceEditorState::KioskPriceEditorState(QObject* parent)
    : QObject(parent)
{
}

// The screen and the item id are separate properties that may be set in either order, so each
// setter opens the item only when the other value is already there.
void KioskPriceEditorState::setScreen(ItemManagementScreenState* screen)
{
    m_screen = screen;
    if (m_screen && !m_itemId.isEmpty())
        open(m_screen->item(m_itemId));
}

void KioskPriceEditorState::setItemId(const QString& id)
{
    m_itemId = id;
    if (m_screen && !m_itemId.isEmpty())
        open(m_screen->item(m_itemId));
}

QString KioskPriceEditorState::itemName() const
{
    const Json* name = m_item.is_object() ? item_fields::valueAt(m_item, "name") : nullptr;
    return name ? item_fields::shown(item_fields::textOf(*name)) : QString();
}

QStringList KioskPriceEditorState::labels() const
{
    const QString symbol = KioskConfig::currencySymbol();
    QStringList labels;
    for (int field = 0; field < fieldCount; ++field) {
        // With the symbol "£" the first label reads "Kiosk Takeaway (£) *". All three values go
        // into one arg call, so a percent sign in one of them is not taken for a placeholder.
        labels << QStringLiteral("%1 (%2)%3")
                      .arg(QLatin1String(kLabels[field]), symbol, field < requiredFields ? QStringLiteral(" *") : QString());
    }
    return labels;
}

// Restarts the sheet and drops whatever was typed. An item that is no object, such as the null the
// screen gives for an unknown id, empties all fields and leaves the item id as it was.
void KioskPriceEditorState::open(const Json& item)
{
    m_item = item;
    const Json* id = item.is_object() ? item_fields::valueAt(item, "id") : nullptr;
    m_itemId = id ? item_fields::textOf(*id) : m_itemId;
    for (int field = 0; field < fieldCount; ++field) {
        const double price = storedPrice(item.is_object() ? item_fields::valueAt(item, keys[field]) : nullptr);
        m_texts[field] = price > 0 ? money::format(price) : QString();
    }
    // Taken after every text is filled, because body() compares against this copy to find the
    // changed prices.
    m_openedTexts = m_texts;
    m_focusedField = 0;
    emit itemChanged();
    emit textsChanged();
    emit focusedFieldChanged();
}

void KioskPriceEditorState::focus(int field)
{
    // Refusing an index out of range keeps m_focusedField usable as an index into m_texts, which
    // key() relies on without checking.
    if (field < 0 || field >= fieldCount || field == m_focusedField)
        return;
    m_focusedField = field;
    emit focusedFieldChanged();
}

// A price has at most two decimals: a third decimal digit is not taken.
void KioskPriceEditorState::key(const QString& key)
{
    QString& text = m_texts[m_focusedField];
    if (key == QLatin1String("backspace")) {
        text.chop(1);
    } else if (key == QLatin1String(".")) {
        if (text.contains(u'.'))
            return;
        text += text.isEmpty() ? QStringLiteral("0.") : QStringLiteral(".");
    } else if (key.size() == 1 && key[0].isDigit()) {
        const qsizetype point = text.indexOf(u'.');
        // In "4.99" the point is at 1 and the size is 4, so 4 - 1 - 1 = 2 decimals are there and
        // the digit is dropped. A field opened as "4.50" therefore takes digits only after a
        // backspace.
        if (point >= 0 && text.size() - point - 1 >= maxDecimals)
            return;
        text += key;
    } else {
        return;
    }
    setErrorText({});
    emit textsChanged();
}

std::optional<Json> KioskPriceEditorState::body()
{
    // Required prices are checked even when unchanged. The first one missing gets the focus and
    // the message, and nothing is built.
    for (int field = 0; field < requiredFields; ++field) {
        if (priceOf(m_texts[field]) <= 0) {
            setErrorText(QStringLiteral("Enter a %1 price above 0.").arg(QLatin1String(kLabels[field])));
            focus(field);
            return std::nullopt;
        }
    }
    // The id goes out as the item holds it, so a number stays a number; m_itemId is only its text
    // form.
    Json body = {{"item_id", m_item.is_object() ? m_item.value("id", Json()) : Json()}};
    // Texts are compared, not values: "4.50" shortened to "4.5" counts as changed and is sent as
    // 4.5. An optional price that was cleared is sent as 0.
    for (int field = 0; field < fieldCount; ++field) {
        // Only what staff entered or changed: the backend keeps every other price as it has it.
        if (m_texts[field] != m_openedTexts[field])
            body[keys[field]] = priceOf(m_texts[field]);
    }
    setErrorText({});
    return body;
}

void KioskPriceEditorState::save()
{
    // A second tap during a running request would otherwise send the prices twice.
    if (m_saving)
        return;
    const std::optional<Json> request = body();
    if (!request)
        return;
    setSaving(true);
    fireAndForget(savePrices(m_screen, this, m_itemId, *request));
}

void KioskPriceEditorState::close()
{
    // The id stays at -1 until the sheet is given its route, and then there is nothing to pop.
    if (m_routeId >= 0)
        Navigator::instance()->popRoute(m_routeId);
}

void KioskPriceEditorState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void KioskPriceEditorState::setErrorText(const QString& text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}
