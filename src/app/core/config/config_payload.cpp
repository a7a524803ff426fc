#include "core/config/config_payload.h"

#include <algorithm>

namespace config_payload {

bool isUsableToken(const QString& token)
{
    return !token.isEmpty()
           && std::none_of(token.cbegin(), token.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString usableToken(const Json& data)
{
    const auto token = data.find("token");
    if (token == data.end() || !token->is_string())
        return {};
    const QString text = toQString(token->get<std::string>()).trimmed();
    return isUsableToken(text) ? text : QString();
}

void mergeInto(Json& session, const Json& replyData)
{
    Json incoming = replyData;
    if (usableToken(incoming).isEmpty())
        incoming.erase("token");
    Json& stored = session["data"];
    if (stored.is_object())
        stored.update(incoming);
    else
        stored = std::move(incoming);
}

}  // namespace config_payload
