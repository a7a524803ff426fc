/*
 * Holds the size, alignment and bounds logic of the message stream. The reader's methods all go
 * through readBytes, which alone advances the position and sets the failed state.
 */
#include "byte_stream.h"

namespace engine {

void ByteWriter::writeSize(size_t size)
{
    // 253 is the single byte FD; 300 (0x012C) becomes FE 2C 01.
    if (size < 254) {
        writeNumber(uint8_t(size));
    } else if (size <= 0xffff) {
        writeNumber(uint8_t(254));
        writeNumber(uint16_t(size));
    } else {
        writeNumber(uint8_t(255));
        writeNumber(uint32_t(size));
    }
}

void ByteWriter::writeAlignment(size_t alignment)
{
    while (m_out.size() % alignment != 0)
        m_out.push_back(0);
}

bool ByteReader::readBytes(size_t size, const uint8_t*& start)
{
    // Comparing with the bytes left, not adding size to the position, keeps a huge size from
    // wrapping around.
    if (m_failed || size > remaining()) {
        m_failed = true;
        return false;
    }
    start = m_data + m_position;
    m_position += size;
    return true;
}

bool ByteReader::readSize(size_t& size)
{
    uint8_t first = 0;
    if (!readNumber(first))
        return false;
    size = first;
    if (first == 254) {
        uint16_t wide = 0;
        if (!readNumber(wide))
            return false;
        size = wide;
    } else if (first == 255) {
        uint32_t wide = 0;
        if (!readNumber(wide))
            return false;
        size = wide;
    }
    return true;
}

bool ByteReader::readAlignment(size_t alignment)
{
    // At position 5 with alignment 8 this gives 3; the outer modulo turns 8 into 0 when already
    // aligned.
    const size_t padding = (alignment - m_position % alignment) % alignment;
    const uint8_t* start = nullptr;
    return readBytes(padding, start);
}

}  // namespace engine
