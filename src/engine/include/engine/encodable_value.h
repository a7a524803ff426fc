#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

// Orders values by type first, then by value; the map's key order.
struct EncodableValueLess {
    bool operator()(const EncodableValue& lhs, const EncodableValue& rhs) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableValueLess>;
using ByteList = std::vector<uint8_t>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      ByteList, EncodableList, EncodableMap>;

// A value the standard codec carries. Every alternative decodes back to itself: a byte list is
// never a list of integers, and an int32 never becomes an int64.
//
// It holds its variant rather than deriving from it: std::variant's three-way comparison would
// recurse through the list and map alternatives as soon as anything asks whether two values order.
class EncodableValue
{
public:
    EncodableValue() = default;
    // Takes what the variant takes without narrowing (an int is an int32, a pointer is no bool).
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EncodableValue> &&
                                                      std::is_constructible_v<EncodableVariant, T&&>>>
    EncodableValue(T&& value) : m_value(std::forward<T>(value))
    {
    }
    // Without this a string literal would pick the bool alternative.
    EncodableValue(const char* text) : m_value(std::string(text)) {}
    // Out of line: inlined variant and container moves trip GCC 12's false "maybe uninitialized"
    // warnings in every caller.
    EncodableValue(EncodableList list);
    EncodableValue(EncodableMap map);
    EncodableValue(const EncodableValue& other);
    EncodableValue(EncodableValue&& other) noexcept;
    EncodableValue& operator=(const EncodableValue& other);
    EncodableValue& operator=(EncodableValue&& other) noexcept;
    ~EncodableValue();

    const EncodableVariant& variant() const { return m_value; }
    size_t index() const { return m_value.index(); }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(m_value);
    }
    template <typename T>
    const T* getIf() const
    {
        return std::get_if<T>(&m_value);
    }

    // An int32 or int64 as int64; empty for every other type.
    std::optional<int64_t> integer() const;
    // The value under a string key when this is a map; null when it is not or the key is absent.
    const EncodableValue* find(std::string_view key) const;

    friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs);

private:
    EncodableVariant m_value;
};

}  // namespace engine
