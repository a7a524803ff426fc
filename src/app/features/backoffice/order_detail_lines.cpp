/*
 * Turns the nested JSON of an order item or a transaction event into lines of text. An item's
 * options come in two forms: an object with one key per family of options, or a flat list in which
 * each entry names its type. optionLines picks the reader by the JSON type, and both readers skip
 * entries without a usable name instead of failing. Event texts are built the same way, from
 * whichever fields are present. Everything here works on its arguments alone and keeps no state
 * beyond constant tables.
 */
#include "features/backoffice/order_detail_lines.h"

#include "core/base/item_fields.h"

#include <QRegularExpression>

namespace order_detail_lines {
namespace {

using item_fields::textOf;
using item_fields::valueAt;

// Raises the first character only and leaves the rest as it is: "extraHot" gives "ExtraHot".
QString capitalised(const QString& word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

// A missing key or a value that is no list gives an empty result, so callers can loop over it
// without checks of their own.
QList<Json> objectsOf(const Json& object, const char* key)
{
    QList<Json> result;
    const Json* list = valueAt(object, key);
    if (list && list->is_array()) {
        for (const Json& entry : *list) {
            if (entry.is_object())
                result.append(entry);
        }
    }
    return result;
}

// Empty text stands for a missing value; callers use it to leave the line out.
QString detailText(const Json& object, const char* key)
{
    const Json* value = valueAt(object, key);
    return value ? textOf(*value) : QString();
}

// A whole number in the value's text; 1 otherwise.
int quantityOf(const Json* value)
{
    // Stays false when there is no value or its text is no whole number, so both cases end at 1. A
    // text of "2.5" gives 1 as well.
    bool ok = false;
    const int quantity = value ? textOf(*value).trimmed().toInt(&ok) : 1;
    return ok ? quantity : 1;
}

// Entries may be objects with a name or plain strings, also mixed in one list; other entries add
// no line.
void addNamed(QStringList& lines, const Json& options, const char* key, const QString& prefix)
{
    const Json* list = valueAt(options, key);
    if (!list || !list->is_array())
        return;
    for (const Json& entry : *list) {
        if (entry.is_object() && valueAt(entry, "name"))
            lines.append(prefix + detailText(entry, "name"));
        else if (entry.is_string())
            lines.append(prefix + textOf(entry));
    }
}

// Each selection gets its own line under the group's name: a group "Dips" with "Garlic" and
// "Chilli" gives "Dips: Garlic" and "Dips: Chilli". The fallback label serves groups without a
// name.
void addSelections(QStringList& lines, const Json& options, const char* key, const char* selectionKey,
                   const QString& fallbackLabel)
{
    for (const Json& group : objectsOf(options, key)) {
        const Json* name = valueAt(group, "name");
        const QString label = name ? textOf(*name) : fallbackLabel;
        for (const Json& selection : objectsOf(group, selectionKey)) {
            if (valueAt(selection, "name"))
                lines.append(label + QStringLiteral(": ") + detailText(selection, "name"));
        }
    }
}

// The order of the blocks below is the order of the lines shown; the order of keys in the JSON has
// no effect on it.
QStringList objectFormLines(const Json& options)
{
    QStringList lines;
    for (const Json& combo : objectsOf(options, "combo_items")) {
        const QString name = detailText(combo, "item_name");
        if (name.isEmpty())
            continue;
        // The quantity is shown as sent, without a check that it is a number; a missing one reads
        // "1", as in "Combo: 1 x Fries".
        const Json* quantity = valueAt(combo, "quantity");
        lines.append(QStringLiteral("Combo: ") + (quantity ? textOf(*quantity) : QStringLiteral("1")) + QStringLiteral(" x ") + name);
    }
    // Covers a size or crust sent as a single object. A crust sent as a list fails the object
    // check here and is picked up by the next loop, so no crust is listed twice.
    for (const auto& [key, label] : {std::pair{"size", "Size: "}, std::pair{"crust", "Crust: "}}) {
        const Json* choice = valueAt(options, key);
        if (choice && choice->is_object() && valueAt(*choice, "name"))
            lines.append(QLatin1String(label) + detailText(*choice, "name"));
    }
    // This kiosk sends its crusts as a list, one object per chosen option (a crust and its finish).
    for (const Json& crust : objectsOf(options, "crust")) {
        if (valueAt(crust, "name"))
            lines.append(QStringLiteral("Crust: ") + detailText(crust, "name"));
    }
    if (const QString spicy = detailText(options, "spicy_level"); !spicy.isEmpty())
        lines.append(QStringLiteral("Spice: ") + spicy);
    for (const Json& group : objectsOf(options, "customize_groups")) {
        const QString selected = detailText(group, "selected");
        if (selected.isEmpty())
            continue;
        const Json* label = item_fields::firstValue(group, {"type_name", "group_name"});
        // "remove" is matched in any case, so "REMOVE" still reads "Remove". Other values only
        // have their first letter raised: "extra" gives "Extra".
        const QString choice = selected.toLower() == QLatin1String("remove") ? QStringLiteral("Remove") : capitalised(selected);
        lines.append((label ? textOf(*label) : QStringLiteral("Customize")) + QStringLiteral(": ") + choice);
    }
    for (const Json& extra : objectsOf(options, "additional_ingredients")) {
        const QString name = detailText(extra, "name");
        if (name.isEmpty())
            continue;
        const int quantity = quantityOf(valueAt(extra, "qty"));
        // The count appears from 2 upwards: a qty of 3 gives "Extra: 3 x Cheese", while 1, 0 or an
        // unreadable qty gives "Extra: Cheese".
        lines.append(QStringLiteral("Extra: ") + (quantity >= 2 ? QString::number(quantity) + QStringLiteral(" x ") : QString()) + name);
    }
    addSelections(lines, options, "choose_groups", "selected_options", QStringLiteral("Choice"));
    addNamed(lines, options, "sides", QStringLiteral("Side: "));
    addNamed(lines, options, "drinks", QStringLiteral("Drink: "));
    addSelections(lines, options, "groups", "selected_items", QStringLiteral("Group"));
    return lines;
}

QStringList listFormLines(const Json& options)
{
    // Options of these types are shown by name alone, although formatOptionType has labels for
    // them.
    static const QStringList plainTypes = {QStringLiteral("customize"), QStringLiteral("choose"), QStringLiteral("combo_group")};
    QStringList lines;
    for (const Json& option : options) {
        if (!option.is_object())
            continue;
        const QString name = detailText(option, "name");
        if (name.isEmpty())
            continue;
        const QString type = detailText(option, "option_type");
        const QString label = plainTypes.contains(type) ? QString() : formatOptionType(type);
        // The label is also empty for a missing type and for a type of two numbers, and then the
        // name stands alone. A "Large" of type "size" becomes "Size: Large".
        lines.append(label.isEmpty() ? name : label + QStringLiteral(": ") + name);
    }
    return lines;
}

// The value is lowered before the comparison, so the keys in the table must be lower case. A value
// not in the table comes back with its own spelling: "COD" gives "Cash (COD)", "Voucher" stays
// "Voucher".
QString labelFrom(const QString& value, const QList<std::pair<const char*, const char*>>& labels)
{
    const QString lower = value.toLower();
    for (const auto& [key, label] : labels) {
        if (lower == QLatin1String(key))
            return QString::fromUtf8(label);
    }
    return value;
}

}  // namespace

QStringList optionLines(const Json& item)
{
    QStringList lines;
    // Options that are neither an object nor a list add no lines, but the note below is still
    // shown.
    if (const Json* options = valueAt(item, "options")) {
        if (options->is_object())
            lines = objectFormLines(*options);
        else if (options->is_array())
            lines = listFormLines(*options);
    }
    if (const QString note = detailText(item, "special_instructions"); !note.isEmpty())
        lines.append(QStringLiteral("Note: ") + note);
    return lines;
}

QString formatOptionType(const QString& optionType)
{
    static const QList<std::pair<QString, QString>> known = {
        {"size", "Size"},   {"crust", "Crust"},   {"spicy_level", "Spice Level"}, {"customize", "Customise"},
        {"additional", "Extra"}, {"choose", "Choice"}, {"side", "Side"}, {"drink", "Drink"}, {"combo_group", "Group"}};
    // The match is exact, including case. Types not found here go on to the general rule at the
    // end.
    for (const auto& [type, label] : known) {
        if (optionType == type)
            return label;
    }
    // A type such as "12_3" holds no words to show, so the empty result tells the caller to drop
    // the label.
    static const QRegularExpression numbered(QStringLiteral(R"(^\d+_\d+$)"));
    if (numbered.match(optionType).hasMatch())
        return {};
    QStringList words = optionType.split(QLatin1Char('_'));
    for (QString& word : words)
        word = capitalised(word);
    return words.join(QLatin1Char(' '));
}

QString eventTitle(const Json& event)
{
    const Json* name = item_fields::firstValue(event, {"event", "action"});
    // Splits on spaces as well as underscores: "card payment_failed" gives "Card Payment Failed".
    // Without a name the title is empty.
    QStringList words = (name ? textOf(*name) : QString()).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString& word : words)
        word = capitalised(word);
    return words.join(QLatin1Char(' '));
}

QString eventDetails(const Json& event)
{
    QStringList parts;
    // The parts follow this fixed order, whatever the order in the event. An order_number of 57
    // with a payment_type of "card" gives "Order Number: 57, Payment Type: Card".
    for (const auto& [key, label] : {std::pair{"dojo_session_id", "Dojo Session ID: "},
                                     std::pair{"teya_payment_request_id", "Teya Payment ID: "},
                                     std::pair{"worldpay_payment_id", "Worldpay Payment ID: "},
                                     std::pair{"order_number", "Order Number: "}}) {
        if (const Json* value = valueAt(event, key))
            parts.append(QLatin1String(label) + textOf(*value));
    }
    // payment_method is used only when there is no payment_type, so at most one payment part is
    // shown. The tables differ: "1" reads as cash only for payment_method.
    if (const Json* type = valueAt(event, "payment_type")) {
        parts.append(QStringLiteral("Payment Type: ")
                     + labelFrom(textOf(*type), {{"dojo", "Dojo"}, {"teya", "Teya"}, {"worldpay", "Worldpay"},
                                                  {"cod", "Cash (COD)"}, {"card", "Card"}}));
    } else if (const Json* method = valueAt(event, "payment_method")) {
        parts.append(QStringLiteral("Payment Method: ")
                     + labelFrom(textOf(*method), {{"cod", "Cash (COD)"}, {"1", "Cash (COD)"}, {"dojo", "Dojo"},
                                                    {"teya", "Teya"}, {"worldpay", "Worldpay"}, {"card", "Card"}}));
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace order_detail_lines
