/*
 * Turns the panel's provider state into the maps that the payment section displays. rows() picks
 * the providers to show, and each builder starts from the defaults of row() and overwrites what
 * its state calls for. The terminal readers below take ids out of JSON whose keys differ between
 * providers. The current time is passed in, but the Worldpay row also reads KioskConfig, and
 * anyConfigured reads the provider credentials.
 */
#include "features/staff/payment_provider_rows.h"

#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "payments/provider_credentials.h"
#include "payments/worldpay/worldpay_key_mask.h"
#include "payments/worldpay/worldpay_service.h"

#include <QVariantMap>

namespace payment_provider_rows {

namespace {

constexpr qint64 kMicrosecondsPerDay = 86'400'000'000;
const QString kDash = QStringLiteral("\u2014");

QString orDash(const QString& text)
{
    return text.isEmpty() ? kDash : text;
}

// Sets every key but "subtitle", which the builders fill on each of their paths, so the view finds
// the same keys in every row. A builder that returns early leaves the row unconfigured with no
// badge or details.
QVariantMap row(const QString& provider, const QString& title)
{
    return {{QStringLiteral("provider"), provider}, {QStringLiteral("title"), title},
            {QStringLiteral("configured"), false},  {QStringLiteral("expired"), false},
            {QStringLiteral("badge"), QString()},   {QStringLiteral("details"), QStringList()},
            {QStringLiteral("tokenText"), QString()}, {QStringLiteral("tokenExpired"), false},
            {QStringLiteral("worldpayButtons"), false}};
}

// A chosen terminal is enough for "Active" here; the API key counts only in anyConfigured.
QVariantMap dojoRow(const ProviderState& state)
{
    QVariantMap dojo = row(QStringLiteral("dojo"), QStringLiteral("Dojo"));
    if (!state.dojoTerminal) {
        dojo[QStringLiteral("subtitle")] = QStringLiteral("Tap to select a Dojo terminal");
        return dojo;
    }
    const QString tid = dojoTid(*state.dojoTerminal);
    dojo[QStringLiteral("configured")] = true;
    dojo[QStringLiteral("badge")] = QStringLiteral("Active");
    // Without a TID the subtitle reads "TID: Configured", while the details line shows a dash.
    dojo[QStringLiteral("subtitle")] = QStringLiteral("TID: ") + (tid.isEmpty() ? QStringLiteral("Configured") : tid);
    dojo[QStringLiteral("details")] = QStringList{QStringLiteral("Terminal ID: ") + orDash(dojoTerminalId(*state.dojoTerminal)),
                                                  QStringLiteral("TID: ") + orDash(tid)};
    return dojo;
}

QVariantMap teyaRow(const ProviderState& state)
{
    QVariantMap teya = row(QStringLiteral("teya"), QStringLiteral("Teya"));
    // Both are needed: a terminal still held while Teya is inactive shows as not set up.
    if (!state.teyaActive || !state.teyaTerminal) {
        teya[QStringLiteral("subtitle")] = QStringLiteral("Tap to select a Teya terminal");
        return teya;
    }
    const QString terminalId = teyaTerminalId(*state.teyaTerminal);
    const QString storeId = teyaStoreId(*state.teyaTerminal);
    teya[QStringLiteral("configured")] = true;
    // An ended sign-in changes the badge and subtitle only. The row stays configured and keeps its
    // details, so staff can still see which terminal it was.
    if (state.teyaSignedOut) {
        teya[QStringLiteral("expired")] = true;
        teya[QStringLiteral("badge")] = QStringLiteral("Expired");
        teya[QStringLiteral("subtitle")] = QStringLiteral("Session expired \u2014 tap to set up again");
    } else {
        teya[QStringLiteral("badge")] = QStringLiteral("Active");
        teya[QStringLiteral("subtitle")] =
            QStringLiteral("Terminal: ") + (terminalId.isEmpty() ? QStringLiteral("Configured") : terminalId);
    }
    QStringList details{QStringLiteral("Terminal ID: ") + orDash(terminalId)};
    // Unlike the terminal ID, an empty store ID drops its line instead of showing a dash.
    if (!storeId.isEmpty())
        details.append(QStringLiteral("Store ID: ") + storeId);
    teya[QStringLiteral("details")] = details;
    return teya;
}

QVariantMap worldpayRow(const ProviderState& state, const QDateTime& now)
{
    QVariantMap worldpay = row(QStringLiteral("worldpay"), QStringLiteral("Worldpay"));
    if (!state.worldpayActive) {
        worldpay[QStringLiteral("subtitle")] = QStringLiteral("Tap to register with Worldpay");
        return worldpay;
    }
    // An unset optional does not equal false, so a session not judged yet shows as "Active"; only
    // a held false shows as "Expired".
    const bool expired = state.worldpaySessionValid == false;
    worldpay[QStringLiteral("configured")] = true;
    worldpay[QStringLiteral("expired")] = expired;
    worldpay[QStringLiteral("badge")] = expired ? QStringLiteral("Expired") : QStringLiteral("Active");
    worldpay[QStringLiteral("subtitle")] = expired ? QStringLiteral("Session expired \u2014 re-register needed")
                                                   : QStringLiteral("Registered & ready");
    QStringList details;
    // The configuration's own values, also while test payments are on.
    if (!KioskConfig::worldpayPosId().isEmpty())
        details.append(QStringLiteral("POS ID: ") + KioskConfig::worldpayPosId());
    if (!KioskConfig::worldpayPaypointRef().isEmpty())
        details.append(QStringLiteral("Terminal Ref: ") + KioskConfig::worldpayPaypointRef());
    const QString key = state.worldpayLicenseKey.value_or(QString());
    if (!key.isEmpty()) {
        details.append(QStringLiteral("License Key: ") + maskedLicenseKey(key));
        // This judges the date inside the key, separately from the session check above, so
        // "tokenExpired" and "expired" can differ. Without an expiry date the text stays empty.
        const TokenValidity validity = tokenValidity(WorldpayService::jwtExpiryDate(key), now);
        worldpay[QStringLiteral("tokenText")] = validity.text;
        worldpay[QStringLiteral("tokenExpired")] = validity.expired;
    }
    worldpay[QStringLiteral("details")] = details;
    worldpay[QStringLiteral("worldpayButtons")] = true;
    return worldpay;
}

}  // namespace

// Looks at setup, not at health: a Teya sign-in that has ended or a Worldpay session found invalid
// still counts as configured.
bool anyConfigured(const ProviderState& state)
{
    const bool dojo = state.dojoTerminal && !provider_credentials::dojo().apiKey.isEmpty();
    const bool teya = state.teyaActive && state.teyaTerminal && !provider_credentials::teya().clientId.isEmpty();
    const bool worldpay = state.worldpayActive && !state.worldpayLicenseKey.value_or(QString()).isEmpty();
    return dojo || teya || worldpay;
}

// The nested value wins: {"properties": {"tid": "111"}, "tid": "222"} gives "111". Once a nested
// one is found, the top-level one is not tried, even if the nested text is empty.
QString dojoTid(const Json& terminal)
{
    if (const Json* properties = item_fields::valueAt(terminal, "properties")) {
        if (const Json* tid = item_fields::valueAt(*properties, "tid"))
            return item_fields::textOf(*tid);
    }
    return item_fields::text(terminal, "tid");
}

QString dojoTerminalId(const Json& terminal)
{
    const QString terminalId = item_fields::text(terminal, "terminalId");
    return terminalId.isEmpty() ? item_fields::text(terminal, "id") : terminalId;
}

QString teyaTerminalId(const Json& terminal)
{
    const Json* id = item_fields::firstValue(terminal, {"terminal_id", "id"});
    return id ? item_fields::textOf(*id) : QString();
}

QString teyaStoreId(const Json& terminal)
{
    return item_fields::text(terminal, "store_id");
}

// The order differs from dojoTerminalId: for {"id": "a", "terminalId": "b"} this gives "a", while
// the Dojo row shows "b".
QString reportedTerminalId(const Json& terminal)
{
    const Json* id = item_fields::firstValue(terminal, {"tid", "terminal_id", "id", "terminalId"});
    return id ? item_fields::textOf(*id) : QString();
}

TokenValidity tokenValidity(const std::optional<QDateTime>& expiry, const QDateTime& now)
{
    if (!expiry)
        return {};
    const qint64 remainingUs = now.msecsTo(*expiry) * 1000;
    // Whole days, with the rest cut off: 36 hours left gives 1 and reads "1 more day", 23 hours
    // gives 0 and reads "0 more days".
    const qint64 days = remainingUs / kMicrosecondsPerDay;
    // At the exact moment of expiry the token still counts as valid, with 0 days left. The
    // negative day count of an expired token is not used.
    if (now > *expiry)
        return {QStringLiteral("Token expired ") + expiry->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), true};
    return {QStringLiteral("Token valid for %1 more day%2 (expires %3)")
                .arg(days)
                .arg(days == 1 ? QString() : QStringLiteral("s"))
                .arg(expiry->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))),
            false};
}

// The sequence of these checks fixes the row order, whatever the order in methods. A name listed
// twice still gives one row, and names are matched exactly, including case.
QVariantList rows(const ProviderState& state, const QStringList& methods, const QDateTime& now)
{
    QVariantList shown;
    if (methods.contains(QStringLiteral("dojo")))
        shown.append(dojoRow(state));
    if (methods.contains(QStringLiteral("teya")))
        shown.append(teyaRow(state));
    if (methods.contains(QStringLiteral("worldpay")))
        shown.append(worldpayRow(state, now));
    return shown;
}

}  // namespace payment_provider_rows
