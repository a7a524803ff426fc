#include "hostile_replies.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Stands for a text the writer could not make (nesting it would recurse into, keys by the
// hundred thousand); it is swapped for that text once the body is written.
const std::string kPlaceholder = "@@hostile-placeholder@@";
const std::string kKeysMember = "@@hostile-keys@@";

const char* familyName(HostileReplies::Family family)
{
    switch (family) {
    case HostileReplies::Family::Types: return "types";
    case HostileReplies::Family::Nulls: return "nulls";
    case HostileReplies::Family::Sizes: return "sizes";
    case HostileReplies::Family::Depth: return "depth";
    case HostileReplies::Family::Keys: return "keys";
    case HostileReplies::Family::Status: return "status";
    case HostileReplies::Family::Transport: return "transport";
    }
    return "?";
}

void collectPointers(const Json& value, const Json::json_pointer& at, std::vector<Json::json_pointer>& pointers)
{
    pointers.push_back(at);
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            collectPointers(member, at / key, pointers);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            collectPointers(value[i], at / i, pointers);
    }
}

// What an auto-login needs to stay an acceptance.
bool isProtected(const FakeHttpRequest& request, const Json::json_pointer& at)
{
    if (!request.path.endsWith(QStringLiteral("/kiosk/auto-login")))
        return false;
    const std::string path = at.to_string();
    return path.empty() || path == "/success" || path == "/data" || path == "/data/token";
}

QByteArray replacePlaceholder(const QByteArray& body, const std::string& placeholder, const QByteArray& text)
{
    QByteArray result = body;
    result.replace(QByteArray::fromStdString(placeholder), text);
    return result;
}

QByteArray repeated(QByteArrayView unit, qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

}  // namespace

HostileReplies::HostileReplies(quint32 seed, double share)
    : m_random(seed)
    , m_share(share)
{
}

int HostileReplies::pick(int count)
{
    return std::uniform_int_distribution<int>(0, count - 1)(m_random);
}

QString HostileReplies::summary() const
{
    QStringList parts;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(QLatin1String(familyName(it.key()))).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

FakeFault HostileReplies::rewrite(const FakeHttpRequest& request, FakeHttpReply reply)
{
    if (std::uniform_real_distribution<double>(0, 1)(m_random) >= m_share)
        return FakeFault::answer(std::move(reply));
    const Family family = Family(pick(7));
    ++m_counts[family];
    switch (family) {
    case Family::Status:
        return changeStatus(request, std::move(reply));
    case Family::Transport:
        return breakTransport(std::move(reply));
    default:
        break;
    }
    if (reply.contentType.startsWith("application/json"))
        return changeJson(request, std::move(reply), family);
    return changePicture(std::move(reply), family);
}

FakeFault HostileReplies::changeJson(const FakeHttpRequest& request, FakeHttpReply reply, Family family)
{
    Json body = Json::parse(reply.body.cbegin(), reply.body.cend(), nullptr, false);
    if (body.is_discarded())
        return FakeFault::answer(std::move(reply));
    std::vector<Json::json_pointer> pointers;
    collectPointers(body, Json::json_pointer(), pointers);
    std::vector<Json::json_pointer> open;
    std::copy_if(pointers.begin(), pointers.end(), std::back_inserter(open),
                 [&request](const Json::json_pointer& at) { return !isProtected(request, at); });
    const Json::json_pointer at = open.empty() ? Json::json_pointer() : open[size_t(pick(int(open.size())))];
    Json& target = body[at];

    switch (family) {
    case Family::Types: {
        // No text takes another value's place: a text where a picture was is an address the
        // kiosk rightly asks for, and the run checks the paths it asks for.
        static const Json others[] = {0, -1, 1e308, -9223372036854775807LL - 1, 18446744073709551615ULL, 3.5, true, false,
                                      Json::array(), Json::array({1, "a"}), Json::object(), Json({{"a", 1}})};
        Json replacement = pickOf(others);
        while (replacement.type() == target.type())
            replacement = pickOf(others);
        const bool injection = target.is_string() && pick(2) == 1;
        if (isProtected(request, at))
            break;
        // A text keeps its start and gains a line break with a header behind it.
        target = injection ? Json(target.get<std::string>() + "\r\nX-Hostile: injected") : replacement;
        break;
    }
    case Family::Nulls:
        if (!isProtected(request, at))
            target = nullptr;
        break;
    case Family::Sizes: {
        static const qsizetype sizes[] = {300 << 10, 1500 << 10, 1950 << 10, 2500 << 10, 16 << 20};
        const qsizetype size = pickOf(sizes);
        if (isProtected(request, at))
            break;
        // The grown value is written as text and put in place of a placeholder: a document of
        // many megabytes written value by value would hold this server up for seconds.
        QByteArray grown;
        if (target.is_array() && !target.empty()) {
            // Its entries over and over, up to about the size.
            const QByteArray written = QByteArray::fromStdString(target.dump());
            const QByteArray entries = written.mid(1, written.size() - 2) + ',';
            grown = '[' + repeated(entries, size).chopped(1) + ']';
        } else {
            // A text keeps its start, so a picture path still points where it did.
            const std::string start = target.is_string() ? target.get<std::string>() : std::string();
            grown = QByteArray::fromStdString(Json(start).dump()).chopped(1)
                    + QByteArray(std::max<qsizetype>(0, size - qsizetype(start.size())), 'A') + '"';
        }
        target = kPlaceholder;
        reply.body = replacePlaceholder(QByteArray::fromStdString(body.dump()), '"' + kPlaceholder + '"', grown);
        return FakeFault::answer(std::move(reply));
    }
    case Family::Depth: {
        static const int depths[] = {65, 1000, 50000, 200000};
        const int depth = pickOf(depths);
        const bool objects = pick(2) == 1;
        if (isProtected(request, at))
            break;
        target = kPlaceholder;
        const QByteArray nested = objects ? repeated(R"({"a":)", 5 * qsizetype(depth)) + "0" + QByteArray(depth, '}')
                                          : QByteArray(depth, '[') + QByteArray(depth, ']');
        reply.body = replacePlaceholder(QByteArray::fromStdString(body.dump()), '"' + kPlaceholder + '"', nested);
        return FakeFault::answer(std::move(reply));
    }
    case Family::Keys: {
        static const int counts[] = {1000, 30000, 100000, 250000, 300000};
        const int count = pickOf(counts);
        Json* object = &target;
        for (Json::json_pointer up = at; !object->is_object() && !up.empty();) {
            up = up.parent_pointer();
            object = &body[up];
        }
        if (!object->is_object())
            break;
        (*object)[kKeysMember] = nullptr;
        QByteArray members;
        members.reserve(qsizetype(count) * 12);
        for (int i = 0; i < count; ++i)
            members += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i % 10);
        reply.body = replacePlaceholder(QByteArray::fromStdString(body.dump()), '"' + kKeysMember + "\":null", members);
        return FakeFault::answer(std::move(reply));
    }
    default:
        break;
    }
    reply.body = QByteArray::fromStdString(body.dump());
    return FakeFault::answer(std::move(reply));
}

FakeFault HostileReplies::changePicture(FakeHttpReply reply, Family)
{
    // A picture has no values to change: it comes in sizes, bytes that are no picture at all.
    static const qsizetype sizes[] = {3 << 20, 12 << 20, 40 << 20};
    reply.body = QByteArray(pickOf(sizes), '\xff');
    return FakeFault::answer(std::move(reply));
}

FakeFault HostileReplies::changeStatus(const FakeHttpRequest& request, FakeHttpReply reply)
{
    static const int statuses[] = {201, 204, 301, 302, 304, 307, 400, 401, 403, 404, 409, 418, 422, 429, 500, 502, 503, 504, 599};
    const bool autoLogin = request.path.endsWith(QStringLiteral("/kiosk/auto-login"));
    int status = pickOf(statuses);
    // A 404 rejects an auto-login: three in a row rightly end the session.
    while (autoLogin && status == 404)
        status = pickOf(statuses);
    reply.status = status;
    if (status == 301 || status == 302 || status == 307)
        reply.headers.append({"Location", request.path.toUtf8()});
    if (pick(2) == 1)
        reply = {status, "text/html", "<html><body>Bad Gateway</body></html>", reply.headers};
    return FakeFault::answer(std::move(reply));
}

FakeFault HostileReplies::breakTransport(FakeHttpReply reply)
{
    FakeFault fault;
    switch (pick(6)) {
    case 0: return FakeFault::dropped();
    case 1: return FakeFault::stalled();
    case 2: return FakeFault::endless(pick(2) == 1 ? 200 : 503);
    case 3: return FakeFault::garbage();
    case 4: fault = FakeFault::truncated(); break;
    default: fault = FakeFault::delayed(std::chrono::milliseconds(100 + pick(3000))); break;
    }
    // The route has answered already; it is not asked again.
    fault.reply = std::move(reply);
    return fault;
}
