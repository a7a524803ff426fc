#include "core/base/json_reader.h"

#include <string>
#include <utility>
#include <vector>

namespace json_reader {

namespace {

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
    };

    bool open(Json container)
    {
        if (int(m_open.size()) >= maxDepth) {
            m_error = "JSON nested deeper than " + std::to_string(maxDepth) + " levels";
            m_overBound = true;
            return false;
        }
        m_open.push_back({std::move(container), {}});
        return true;
    }

    bool close()
    {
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
            top.value[top.key] = std::move(value);
        return true;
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
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        throw JsonReadError(builder.error(), builder.overBound());
    return builder.take();
}

}  // namespace json_reader
