/*
 * Gives encodable values one total order and builds equality, map key order and lookup on it.
 * compareValues ranks by type first, then by content through SameTypeCompare, which calls back
 * into compareValues for the items of lists and maps. Nested values are therefore compared to
 * their full depth.
 */
#include <engine/encodable_value.h>

#include <compare>

namespace engine {

namespace {

std::weak_ordering compareValues(const EncodableValue& lhs, const EncodableValue& rhs);

// The first differing item decides, and the size only when one sequence is a prefix of the other:
// [1, 3] ranks above [1, 2, 9], while [1, 2] ranks below [1, 2, 3].
template <typename Container, typename Compare>
std::weak_ordering compareSequences(const Container& lhs, const Container& rhs, Compare compareItems)
{
    auto left = lhs.begin();
    auto right = rhs.begin();
    for (; left != lhs.end() && right != rhs.end(); ++left, ++right) {
        if (const std::weak_ordering order = compareItems(*left, *right); order != 0)
            return order;
    }
    return lhs.size() <=> rhs.size();
}

struct SameTypeCompare {
    template <typename T>
    std::weak_ordering operator()(const T& lhs, const T& rhs) const
    {
        // For floating point numbers std::weak_order places NaN as well, where <=> would report
        // unordered and break the strict order that map keys need.
        return std::weak_order(lhs, rhs);
    }
    std::weak_ordering operator()(const EncodableList& lhs, const EncodableList& rhs) const
    {
        return compareSequences(lhs, rhs, compareValues);
    }
    std::weak_ordering operator()(const EncodableMap& lhs, const EncodableMap& rhs) const
    {
        return compareSequences(lhs, rhs, [](const auto& a, const auto& b) {
            const std::weak_ordering keys = compareValues(a.first, b.first);
            return keys != 0 ? keys : compareValues(a.second, b.second);
        });
    }
};

std::weak_ordering compareValues(const EncodableValue& lhs, const EncodableValue& rhs)
{
    // Values of different types are never equal: an int32_t 5 and an int64_t 5 differ, and as map
    // keys they are two entries.
    if (lhs.index() != rhs.index())
        return lhs.index() <=> rhs.index();
    return std::visit(
        [&rhs](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            // The indexes are equal here, so getIf finds the same type in rhs and the pointer is
            // not null.
            return SameTypeCompare{}(left, *rhs.getIf<T>());
        },
        lhs.variant());
}

}  // namespace

bool operator==(const EncodableValue& lhs, const EncodableValue& rhs)
{
    return compareValues(lhs, rhs) == 0;
}

bool EncodableValueLess::operator()(const EncodableValue& lhs, const EncodableValue& rhs) const
{
    return compareValues(lhs, rhs) < 0;
}

EncodableValue::EncodableValue(EncodableList list) : m_value(std::move(list))
{
}

EncodableValue::EncodableValue(EncodableMap map) : m_value(std::move(map))
{
}

EncodableValue::EncodableValue(const EncodableValue& other) = default;
EncodableValue::EncodableValue(EncodableValue&& other) noexcept = default;
EncodableValue& EncodableValue::operator=(const EncodableValue& other) = default;
EncodableValue& EncodableValue::operator=(EncodableValue&& other) noexcept = default;
EncodableValue::~EncodableValue() = default;

std::optional<int64_t> EncodableValue::integer() const
{
    // Widens a 32-bit value, so callers need not care which width was stored; any other type, a
    // double included, gives nullopt.
    if (const int32_t* value = getIf<int32_t>())
        return *value;
    if (const int64_t* value = getIf<int64_t>())
        return *value;
    return std::nullopt;
}

const EncodableValue* EncodableValue::find(std::string_view key) const
{
    const EncodableMap* map = getIf<EncodableMap>();
    if (!map)
        return nullptr;
    // The key is wrapped as a string value, so entries with keys of other types cannot match. A
    // null pointer means no map or no such key; an entry holding a null value still gives a valid
    // pointer.
    const auto it = map->find(EncodableValue(std::string(key)));
    return it == map->end() ? nullptr : &it->second;
}

}  // namespace engine
