#pragma once

#include "core/base/json.h"

#include <QString>

// The configuration object ("data") that the config, auto-login and activation replies carry, as
// the session keeps it.
namespace config_payload {

// A token the kiosk may send: text that is not empty and holds no control character, once trimmed.
bool isUsableToken(const QString& token);
// The data's "token", trimmed, when it is a usable token; empty otherwise.
QString usableToken(const Json& data);
// Merges a configuration reply's data into the session's "data": the stored keys, then the reply's,
// the reply winning; a reply without a usable token never removes or replaces the stored one. The
// stored configuration is bounded like a reply: a merge that would pass the bound is refused, the
// session left as it was, and false returned.
bool mergeInto(Json& session, const Json& replyData);

}  // namespace config_payload
