#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

// Appends little-endian numbers and codec sizes to a message.
class ByteWriter
{
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void writeBytes(const uint8_t* data, size_t size) { m_out.insert(m_out.end(), data, data + size); }
    template <typename T>
    void writeNumber(T value)
    {
        uint64_t bits = 0;
        if constexpr (std::is_floating_point_v<T>)
            bits = std::bit_cast<uint64_t>(value);
        else
            bits = uint64_t(std::make_unsigned_t<T>(value));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_out.push_back(uint8_t(bits >> (8 * i)));
    }
    void writeSize(size_t size);
    // Pads with zero bytes up to a multiple of the alignment, counted from the message start.
    void writeAlignment(size_t alignment);

private:
    std::vector<uint8_t>& m_out;
};

// Reads what ByteWriter writes. Every read checks the bytes left; after the first failed read
// the reader stays failed and every later read fails too.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool readBytes(size_t size, const uint8_t*& start);
    template <typename T>
    bool readNumber(T& value)
    {
        const uint8_t* start = nullptr;
        if (!readBytes(sizeof(T), start))
            return false;
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= uint64_t(start[i]) << (8 * i);
        if constexpr (std::is_floating_point_v<T>)
            value = std::bit_cast<T>(bits);
        else
            value = T(std::make_unsigned_t<T>(bits));
        return true;
    }
    bool readSize(size_t& size);
    bool readAlignment(size_t alignment);

    size_t remaining() const { return m_size - m_position; }
    bool atEnd() const { return m_position == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_failed = false;
};

}  // namespace engine
