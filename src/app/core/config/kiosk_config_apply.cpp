/*
 * Turns one configuration reply into live kiosk state. initialize stores a copy without PINs,
 * finds the kiosk, branch and vendor sections in it whether or not they are wrapped in "data", and
 * hands each to an apply function that writes into the shared KioskConfigState. The kiosk section
 * goes first and the branch second, so a branch currency overrides the kiosk's. The three statuses
 * are then combined into one inactive flag, and the update counter is raised last. Small readers
 * at the top decide what counts as missing, which settles whether a field is kept, reset or
 * replaced.
 */
#include "core/config/kiosk_config.h"

#include "core/config/kiosk_config_state.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "core/base/json_reader.h"
#include "core/backend/kiosk_api.h"

#include <algorithm>
#include <cctype>

// Maps the backend's configuration object onto the kiosk's state. Every key is optional: a missing
// or empty value keeps the earlier one, except where a rule below clears or resets it.
namespace {

using item_fields::valueAt;

KioskConfigState& configState()
{
    return kioskConfigState();
}

QString configText(const Json& object, const char* key)
{
    return item_fields::text(object, key).trimmed();
}

// Whitespace counts as empty because configText trims, so a reply can replace such a field but
// never blank it.
void applyText(QString& field, const Json& object, const char* key)
{
    const QString value = configText(object, key);
    if (!value.isEmpty())
        field = value;
}

// A text the screens show (a name, an address), cut to what they can lay out.
QString shownTextAt(const Json& object, const char* key)
{
    return item_fields::shown(configText(object, key));
}

void applyShownText(QString& field, const Json& object, const char* key)
{
    const QString value = shownTextAt(object, key);
    if (!value.isEmpty())
        field = value;
}

// The result points into the given object, so it is valid only while that object lives unchanged.
// A value of another kind, such as a string or an array, is treated like a missing one.
const Json* configObject(const Json& object, const char* key)
{
    const Json* value = valueAt(object, key);
    return value && value->is_object() ? value : nullptr;
}

// The first of the keys that is present, even when empty, as trimmed text.
std::optional<QString> firstPresent(std::initializer_list<std::pair<const Json*, const char*>> candidates)
{
    for (const auto& [object, key] : candidates) {
        if (object && valueAt(*object, key))
            return configText(*object, key);
    }
    return std::nullopt;
}

// A symbol that is present but empty changes nothing, and it has already ended the search in
// firstPresent: with "currency_symbol" empty and "currency" set to "EUR", the earlier symbol
// stays.
void applyCurrency(const std::optional<QString>& symbol)
{
    if (symbol && !symbol->isEmpty())
        configState().currencySymbol = item_fields::shown(*symbol);
}

// Takes an integer or a string holding one, so 2 and " 2 " both give 2. Everything else, including
// a missing value, "abc", true and 2.0, gives 1.
int parseStatus(const Json* value)
{
    if (value && value->is_number_integer())
        return value->get<int>();
    if (value && value->is_string()) {
        bool ok = false;
        const int status = toQString(value->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return status;
    }
    return 1;
}

// Keeps the order and drops entries that are not objects: a list of one object, a null and a
// string comes back with one entry.
Json objectEntries(const Json& list)
{
    Json entries = Json::array();
    for (const Json& entry : list) {
        if (entry.is_object())
            entries.push_back(entry);
    }
    return entries;
}

QString picturePath(const Json& object, const char* key)
{
    return item_fields::picturePath(valueAt(object, key)).value_or(QString()).trimmed();
}

QString resolved(const Json& object, const char* key)
{
    return KioskApi::resolveMediaUrl(picturePath(object, key));
}

// Accepts the settings as an object or as a string of encoded JSON. Anything else gives an empty
// object rather than null, so an earlier configuration does not survive a reply without one.
Json parseTestPaymentConfig(const Json* value)
{
    if (value && value->is_object())
        return *value;
    if (value && value->is_string()) {
        const Json decoded = json_reader::parseOrDiscarded(value->get_ref<const std::string&>());
        if (decoded.is_object())
            return decoded;
    }
    return Json::object();
}

// A "login_type" object takes over completely: the flat keys are then not consulted, and a flag
// missing inside it becomes false. The flags are never kept from an earlier configuration, unlike
// the greeting.
void applyLoginType(const Json& k)
{
    if (const Json* loginType = configObject(k, "login_type")) {
        configState().guestUserEnabled = KioskConfig::_parseBool(loginType->value("guest_user", Json()));
        configState().loginUserEnabled = KioskConfig::_parseBool(loginType->value("login_user", Json()));
        const QString greeting = shownTextAt(*loginType, "guest_login_text");
        if (!greeting.isEmpty())
            notifyChange(configState().guestLoginText, greeting, &KioskConfig::guestLoginTextChanged);
    } else {
        configState().guestUserEnabled = KioskConfig::_parseBool(k.value("guest_user_enabled", Json()));
        configState().loginUserEnabled = KioskConfig::_parseBool(k.value("login_user_enabled", Json()));
    }
}

void applyScreensavers(const Json& k)
{
    // With this object present both orientations are written, so one it leaves out loses its
    // earlier picture. The older single keys below set both orientations to the same source, and
    // change nothing when both are empty.
    if (const Json* screensavers = configObject(k, "screensavers")) {
        notifyChange(configState().portraitScreensaver, resolved(*screensavers, "portrait"), &KioskConfig::portraitScreensaverChanged);
        notifyChange(configState().landscapeScreensaver, resolved(*screensavers, "landscape"), &KioskConfig::landscapeScreensaverChanged);
        return;
    }
    QString source = picturePath(k, "screensaver_video");
    if (source.isEmpty())
        source = picturePath(k, "screensaver");
    if (source.isEmpty())
        return;
    const QString url = KioskApi::resolveMediaUrl(source);
    notifyChange(configState().portraitScreensaver, url, &KioskConfig::portraitScreensaverChanged);
    notifyChange(configState().landscapeScreensaver, url, &KioskConfig::landscapeScreensaverChanged);
}

void applyProviderKeys(const Json& object)
{
    applyText(configState().dojoApiKey, object, "dojo_api_key");
    applyText(configState().dojoResellerId, object, "dojo_reseller_id");
    applyText(configState().dojoSoftwareHouseId, object, "dojo_software_house_id");
    applyText(configState().teyaClientId, object, "teya_client_id");
    applyText(configState().teyaClientSecret, object, "teya_client_secret");
}

void applyIntegration(const Json& k)
{
    const Json* integration = configObject(k, "integration");
    if (!integration)
        return;
    const QString printerIp = configText(*integration, "printer_ip");
    if (!printerIp.isEmpty())
        KioskConfig::setPrinterIp(printerIp);
    const QString printerPort = configText(*integration, "printer_port");
    if (!printerPort.isEmpty())
        KioskConfig::setPrinterPort(printerPort);
    applyProviderKeys(*integration);
    applyText(configState().worldpayPaypointRef, *integration, "worldpay_paypoint_ref");
    applyText(configState().worldpayPosId, *integration, "worldpay_pos_id");
    applyText(configState().worldpayPosReference, *integration, "worldpay_pos_reference");
    applyText(configState().worldpayActivationCode, *integration, "worldpay_activation_code");
    applyText(configState().worldpayEnvironment, *integration, "worldpay_environment");
}

void applyOrderTypes(const Json& k)
{
    const Json* types = configObject(k, "order_types");
    if (!types)
        return;
    Json orderTypes = Json::object();
    // All three names are always written, so readers find each of them: a type missing from the
    // reply becomes disabled with a null image. The whole set replaces the earlier one.
    for (const char* name : {"dine_in", "takeaway", "delivery"}) {
        const Json* type = configObject(*types, name);
        const QString image = type ? resolved(*type, "image") : QString();
        orderTypes[name] = {{"enabled", type && KioskConfig::_parseBool(type->value("enabled", Json()))},
                            {"image", image.isEmpty() ? Json() : Json(image.toStdString())}};
    }
    configState().orderTypes = orderTypes;
    emit KioskConfig::instance()->orderTypesChanged();
}

void applyKiosk(const Json& m, const Json& k)
{
    if (const std::optional<QColor> color = KioskConfig::_parseHex(configText(k, "brand_color")))
        notifyChange(configState().brandColor, *color, &KioskConfig::brandColorChanged);
    applyCurrency(firstPresent({{&k, "currency_symbol"}, {&k, "currency"}, {&m, "currency_symbol"}, {&m, "currency"}}));
    applyLoginType(k);
    // The logo and both backgrounds are written on every configuration, so leaving one out drops
    // the earlier picture, whereas the name is kept.
    notifyChange(configState().logo, resolved(k, "logo"), &KioskConfig::logoChanged);
    const QString name = shownTextAt(k, "name");
    if (!name.isEmpty())
        notifyChange(configState().kioskName, name, &KioskConfig::kioskNameChanged);
    const char* portraitKey = picturePath(k, "bg_portrait").isEmpty() ? "background_image" : "bg_portrait";
    notifyChange(configState().portraitBg, resolved(k, portraitKey), &KioskConfig::portraitBgChanged);
    notifyChange(configState().landscapeBg, resolved(k, "bg_landscape"), &KioskConfig::landscapeBgChanged);
    applyScreensavers(k);
    // An empty array is still an array and clears the methods; a missing or differently typed
    // value keeps them.
    if (const Json* methods = valueAt(k, "payment_methods"); methods && methods->is_array())
        configState().paymentMethods = objectEntries(*methods);
    // A missing switch turns test payments off, and the storage's own flag is set along with it so
    // that the two agree.
    const Json* testSwitch = valueAt(k, "is_test_payment_enabled");
    configState().isTestPaymentEnabled = testSwitch && item_fields::isOne(*testSwitch);
    KioskStorage::testMode = configState().isTestPaymentEnabled;
    configState().testPaymentConfig = parseTestPaymentConfig(valueAt(k, "test_payment_config"));
    applyIntegration(k);
    // Runs after the integration block so that a non-empty key directly on the kiosk wins over the
    // same key inside "integration".
    applyProviderKeys(k);
    applyOrderTypes(k);
}

void applyBranch(const Json& b)
{
    applyShownText(configState().branchName, b, "name");
    applyShownText(configState().branchAddress, b, "address");
    applyShownText(configState().branchPhone, b, "phone");
    applyShownText(configState().branchEmail, b, "email");
    applyCurrency(firstPresent({{&b, "currency_symbol"}, {&b, "currency"}}));
    applyText(configState().branchTimeZone, b, "timezone");
    // Must come before "is_open", which checks whether there are hours. An empty array removes the
    // earlier hours and so hands the decision back to the backend's flag.
    if (const Json* hours = valueAt(b, "shop_opening_hours"); hours && hours->is_array())
        configState().shopOpeningHours = objectEntries(*hours);
    if (b.contains("is_open")) {
        const Json& flag = b.at("is_open");
        // Only true or a number equal to 1 means open; a string such as "1" or a null counts as
        // closed. Without the key the closed state is left as it was.
        bool open = (flag.is_boolean() && flag.get<bool>()) || (flag.is_number() && flag.get<double>() == 1.0);
        // Opening hours, when the branch has any, decide on the kiosk's own clock.
        if (!configState().shopOpeningHours.empty())
            open = KioskConfig::_checkShopOpenLocally();
        KioskConfig::setKioskClosed(!open);
    }
    if (const Json* status = valueAt(b, "status"))
        configState().branchStatus = parseStatus(status);
}

}  // namespace

void KioskConfig::initialize(const Json& config)
{
    configState().rawConfig = KioskStorage::withoutConfigPins(config);
    // This and the references below point into the stored rawConfig, not into the argument, so
    // rawConfig must not be replaced until the function is done with them.
    const Json& m = configState().rawConfig;
    const Json* data = configObject(m, "data");
    const Json& d = data ? *data : m;
    const Json* kiosk = configObject(d, "kiosk");
    const Json& k = kiosk ? *kiosk : d;
    // A "branch" key inside "data" settles the matter even when its value is null: the branch is
    // then skipped, with no look at the top level. The vendor follows the same rule.
    const Json* b = data && data->contains("branch") ? &data->at("branch") : valueAt(m, "branch");
    const Json* v = data && data->contains("vendor") ? &data->at("vendor") : valueAt(m, "vendor");

    applyKiosk(m, k);
    if (b && b->is_object())
        applyBranch(*b);
    if (v && v->is_object()) {
        applyShownText(configState().vendorName, *v, "name");
        if (const Json* status = valueAt(*v, "status"))
            configState().vendorStatus = parseStatus(status);
    }
    // Unlike the branch and vendor statuses, which keep their earlier value when absent, a missing
    // kiosk status goes back to 1.
    configState().kioskStatus = parseStatus(valueAt(k, "status"));
    // One inactive status of the three is enough. This has to follow the branch and vendor steps,
    // or it would judge by their previous statuses.
    setKioskInactive(!isActiveStatus(configState().branchStatus) || !isActiveStatus(configState().vendorStatus)
                     || !isActiveStatus(configState().kioskStatus));
    // Raised on every call, even when no value differs, and last, so its listeners find the whole
    // configuration applied.
    notifyChange(configState().configUpdated, configState().configUpdated + 1, &KioskConfig::configUpdatedChanged);
}

// Integers and text follow different rules: the number 2 is true, but the text "2" is false, since
// only "1", "true" and "yes" count, in any case and with outer spaces ignored.
bool KioskConfig::_parseBool(const Json& value)
{
    if (value.is_null())
        return false;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<qint64>() != 0;
    const QString text = item_fields::textOf(value).trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

std::optional<QColor> KioskConfig::_parseHex(const QString& text)
{
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    hex = hex.trimmed();
    // Six digits carry no alpha, so an opaque one is put in front: "#1A2B3C" becomes "FF1A2B3C".
    // Eight digits are read as alpha, red, green, blue; other lengths, such as "#FFF", are
    // rejected.
    if (hex.size() == 6)
        hex.prepend(QLatin1String("FF"));
    // The check for values under 128 must come first, because isxdigit is undefined for values
    // that do not fit an unsigned char.
    const bool allHex = std::all_of(hex.cbegin(), hex.cend(), [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); });
    if (hex.size() != 8 || !allHex)
        return std::nullopt;
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    // Eight checked hex digits always fit in 32 bits, so the conversion needs no error flag.
    return QColor::fromRgba(hex.toUInt(nullptr, 16));
}
