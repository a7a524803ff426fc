/*
 * Builds a JSON document from the library's parser events, within a nesting bound. Starting a
 * container pushes it on a stack; a value or a finished container goes into the container then on
 * top, or becomes the root when none is open. Large objects get a key index, so repeated keys are
 * found without a scan. A refused event stops the parse, and the builder's stored message becomes
 * the exception. Long text takes the same path on a pool thread, with its outcome carried back to
 * the awaiting coroutine.
 */
#include "core/base/json_reader.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace json_reader {

namespace {

using Members = Json::object_t::Container;

// Below this many members a key is looked for one member after the other; from it on an object
// being built gets an index of its members by key.
constexpr size_t kIndexFrom = 16;

// An index of an object's members by key. It holds positions, which stay valid as the members grow,
// and reads the keys from the members themselves.
class KeyIndex
{
public:
    // Hash and Equal keep a pointer to the vector, so it must outlive the index and keep its own
    // address; its elements may move.
    explicit KeyIndex(const Members& members)
        : m_positions(members.size() * 2, Hash{&members}, Equal{&members})
    {
        for (size_t i = 0; i < members.size(); ++i)
            m_positions.insert(i);
    }

    // Indexes the last member; the position of an earlier member with its key when there is one.
    std::optional<size_t> insertLast(const Members& members)
    {
        // Positions compare by their keys, so a repeated key makes the insertion fail and leaves
        // the iterator on the earlier position.
        const auto [at, inserted] = m_positions.insert(members.size() - 1);
        return inserted ? std::nullopt : std::optional<size_t>(*at);
    }

private:
    struct Hash
    {
        const Members* members;
        size_t operator()(size_t i) const { return std::hash<std::string>()((*members)[i].first); }
    };
    struct Equal
    {
        const Members* members;
        bool operator()(size_t a, size_t b) const { return (*members)[a].first == (*members)[b].first; }
    };

    std::unordered_set<size_t, Hash, Equal> m_positions;
};

// Builds the document from the parser's events with an explicit stack of open containers, so
// neither the parser nor the builder recurses, and refuses a container opened deeper than maxDepth.
class BoundedBuilder
{
public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
    bool string(string_t& value) { return add(Json(std::move(value))); }
    bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& key)
    {
        // The key waits in its own container: in {"a":{"b":1}}, "a" stays with the outer object
        // while "b" is read.
        m_open.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        m_error = "invalid JSON at byte " + std::to_string(position);
        return false;
    }

    Json take() { return std::move(m_root); }
    const std::string& error() const { return m_error; }
    bool overBound() const { return m_overBound; }

private:
    struct Container
    {
        Json value;
        string_t key;  // of the next member, in an object
        // Stays valid when m_open grows, because the JSON value holds its members on the heap and
        // moving it leaves them in place.
        std::unique_ptr<KeyIndex> index;  // of a large object
    };

    bool open(Json container)
    {
        // The size counts containers already open, so exactly maxDepth may be open at once.
        if (int(m_open.size()) >= maxDepth) {
            m_error = "JSON nested deeper than " + std::to_string(maxDepth) + " levels";
            m_overBound = true;
            return false;
        }
        m_open.push_back({std::move(container), {}, nullptr});
        return true;
    }

    bool close()
    {
        // Taken out before the pop destroys it; after the pop the parent is on top and receives it
        // in add().
        Json value = std::move(m_open.back().value);
        m_open.pop_back();
        return add(std::move(value));
    }

    bool add(Json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        Container& top = m_open.back();
        if (top.value.is_array())
            top.value.get_ref<Json::array_t&>().push_back(std::move(value));
        else
            addMember(top, std::move(value));
        return true;
    }

    static void addMember(Container& object, Json value)
    {
        Members& members = object.value.get_ref<Json::object_t&>();
        if (!object.index && members.size() < kIndexFrom) {
            // A repeated key keeps its first place and takes the last value: {"a":1,"b":2,"a":3}
            // becomes {"a":3,"b":2}.
            for (auto& member : members) {
                if (member.first == object.key) {
                    member.second = std::move(value);
                    return;
                }
            }
            members.emplace_back(std::move(object.key), std::move(value));
            return;
        }
        if (!object.index)
            object.index = std::make_unique<KeyIndex>(members);
        // The member is appended first because the index reads its key by position. A duplicate's
        // position is never stored, so removing that member leaves no stale entry.
        members.emplace_back(std::move(object.key), std::move(value));
        if (const std::optional<size_t> earlier = object.index->insertLast(members)) {
            members[*earlier].second = std::move(members.back().second);
            members.pop_back();
        }
    }

    std::vector<Container> m_open;
    Json m_root;
    std::string m_error;
    bool m_overBound = false;
};

}  // namespace

Json parse(std::string_view text)
{
    BoundedBuilder builder;
    // False means either bad JSON or a container refused by the builder; overBound() tells them
    // apart.
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        throw JsonReadError(builder.error(), builder.overBound());
    return builder.take();
}

Json parseOrDiscarded(std::string_view text)
{
    try {
        return parse(text);
    } catch (const JsonReadError&) {
        // Differs from JSON null, so a failure is not mistaken for the valid text "null".
        return Json(Json::value_t::discarded);
    }
}

QCoro::Task<Json> parseInBackground(QByteArray text)
{
    if (text.size() <= inlineBytes)
        co_return parse(std::string_view(text.constData(), size_t(text.size())));

    // A failure crosses threads as plain data and is thrown again in the coroutine, so callers get
    // JsonReadError on both paths.
    struct Outcome
    {
        Json value;
        std::string error;
        bool overBound = false;
    };
    // QPromise cannot be copied, so the job shares ownership of it.
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    QFuture<std::shared_ptr<Outcome>> read = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, text = std::move(text)] {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->value = parse(std::string_view(text.constData(), size_t(text.size())));
        } catch (const JsonReadError& e) {
            outcome->error = e.what();
            outcome->overBound = e.overBound();
        }
        promise->addResult(outcome);
        promise->finish();
    });
    const std::shared_ptr<Outcome> outcome = co_await read;
    // The builder sets a message whenever it refuses, so empty text means success.
    if (!outcome->error.empty())
        throw JsonReadError(outcome->error, outcome->overBound);
    co_return std::move(outcome->value);
}

}  // namespace json_reader
