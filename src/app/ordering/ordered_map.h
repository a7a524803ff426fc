#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

// A small map that remembers the order in which its keys were first inserted. The option choices
// of a cart line are kept in it because the order items and the summaries list them in the order
// the customer chose them. Selection maps hold a handful of entries, so a list scan is enough.
template <typename K, typename V>
class OrderedMap
{
public:
    using Entry = std::pair<K, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            insert(entry.first, entry.second);
    }

    // Replaces the value of a known key in place; a new key goes to the end.
    void insert(const K& key, const V& value)
    {
        if (V* found = find(key))
            *found = value;
        else
            m_entries.emplace_back(key, value);
    }

    // The value of the key, inserted with a default value at the end when missing.
    V& operator[](const K& key)
    {
        if (V* found = find(key))
            return *found;
        return m_entries.emplace_back(key, V{}).second;
    }

    // A key removed and inserted again moves to the end.
    void remove(const K& key)
    {
        std::erase_if(m_entries, [&key](const Entry& entry) { return entry.first == key; });
    }

    bool contains(const K& key) const { return find(key) != nullptr; }

    V value(const K& key, const V& fallback = V{}) const
    {
        const V* found = find(key);
        return found ? *found : fallback;
    }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

    // Equal as maps: the same keys with equal values, whatever the order of insertion.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b)
    {
        if (a.size() != b.size())
            return false;
        return std::all_of(a.begin(), a.end(), [&b](const Entry& entry) {
            const V* other = b.find(entry.first);
            return other && *other == entry.second;
        });
    }

private:
    const V* find(const K& key) const
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&key](const Entry& entry) { return entry.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }

    V* find(const K& key) { return const_cast<V*>(std::as_const(*this).find(key)); }

    std::vector<Entry> m_entries;
};
