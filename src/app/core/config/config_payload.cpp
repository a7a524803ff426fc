#include "core/config/config_payload.h"

#include "core/base/reply_limits.h"

#include <QDebug>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

using Members = Json::object_t::Container;

// The members of source over those of target, in time linear in both: the ordered map alone finds
// a key by looking at every key before it.
void mergeMembers(Json& target, Json source)
{
    Members& into = target.get_ref<Json::object_t&>();
    Members& from = source.get_ref<Json::object_t&>();
    // No reallocation below, so the keys the index views stay where they are.
    into.reserve(into.size() + from.size());
    std::unordered_map<std::string_view, size_t> position;
    position.reserve(into.size() + from.size());
    for (size_t i = 0; i < into.size(); ++i)
        position.emplace(into[i].first, i);
    for (auto& [key, value] : from) {
        const auto found = position.find(key);
        if (found != position.end()) {
            into[found->second].second = std::move(value);
            continue;
        }
        into.emplace_back(key, std::move(value));
        position.emplace(into.back().first, into.size() - 1);
    }
}

}  // namespace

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

bool mergeInto(Json& session, const Json& replyData)
{
    Json incoming = replyData;
    if (usableToken(incoming).isEmpty())
        incoming.erase("token");
    const auto stored = session.find("data");
    Json merged = stored != session.end() && stored->is_object() ? *stored : Json::object();
    mergeMembers(merged, std::move(incoming));
    const size_t bytes = merged.dump().size();
    if (bytes > size_t(reply_limits::json)) {
        qWarning().noquote() << QStringLiteral("[KioskConfig] A configuration of %1 bytes is more than a reply may hold; not stored.")
                                    .arg(bytes);
        return false;
    }
    session["data"] = std::move(merged);
    return true;
}

}  // namespace config_payload
