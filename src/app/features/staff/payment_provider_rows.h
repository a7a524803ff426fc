#pragma once

#include "core/base/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// What the payment integrations section shows of the card providers, derived anew on every
// rebuild from the panel's provider state.
namespace payment_provider_rows {

struct ProviderState
{
    std::optional<Json> dojoTerminal;
    std::optional<Json> teyaTerminal;
    bool teyaActive = false;
    // The stored Teya sign-in gives no token any more (Teya ended the session and would not renew
    // it): staff must set Teya up again.
    bool teyaSignedOut = false;
    bool worldpayActive = false;
    std::optional<QString> worldpayLicenseKey;
    // None until a session check or a refresh has judged the key; only false means expired.
    std::optional<bool> worldpaySessionValid;
};

// A provider counts as set up only with both its terminal and its credentials: a Dojo terminal
// and a Dojo API key, an active Teya with its terminal and a Teya client id, or a registered
// Worldpay with its licence key.
bool anyConfigured(const ProviderState& state);

// "properties"."tid", else the top-level "tid"; empty when neither is there.
QString dojoTid(const Json& terminal);
// "terminalId" when it is not empty, else "id"; empty when neither is there.
QString dojoTerminalId(const Json& terminal);
// "terminal_id", else "id".
QString teyaTerminalId(const Json& terminal);
QString teyaStoreId(const Json& terminal);
// The id the backend is told for a chosen terminal: the first of "tid", "terminal_id", "id" and
// "terminalId" that is there (Dojo may carry its id as "terminalId" alone).
QString reportedTerminalId(const Json& terminal);

// The licence key's remaining validity for the Worldpay row: empty without an expiry.
struct TokenValidity
{
    QString text;
    bool expired = false;
};
TokenValidity tokenValidity(const std::optional<QDateTime>& expiry, const QDateTime& now);

// One map per row, in the fixed order Dojo, Teya, Worldpay, for the providers the configuration
// lists: "provider", "title", "subtitle", "configured", "expired", "badge", "details" (texts),
// "tokenText", "tokenExpired", "worldpayButtons".
QVariantList rows(const ProviderState& state, const QStringList& methods, const QDateTime& now);

}  // namespace payment_provider_rows
