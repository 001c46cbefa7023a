/*
 * Holds a fixed number of bytes that are written and read in sequence, with integers in network
 * byte order and variable values behind a four-byte length. One position serves both directions,
 * so a reader first sets it back with setPosition. The position never passes the used length, nor
 * that the capacity, and the range checks rely on it. m_dirty bounds the bytes that reset must
 * zero, which spares clearing a large buffer that was barely used.
 */
#include "filedbbuffer.h"

#include "filedbbinaryfile.h"
#include "trvasnutility.h"
#include "trvbyteorder.h"
#include "trvdbexception.h"

#include <cstring>
#include <new>

namespace {

const char SOURCE[] = "dbfile/src/filedbbuffer";

[[noreturn]] void outOfRange(int line)
{
    throw TRVDBException(SOURCE, line, TRV_ERR_INVALID_ARGUMENT, "");
}

}  // namespace

// The runtime's buffer raises its text when memory runs out; the store's
// callers get the standard exception.
FileDBBuffer::FileDBBuffer(uint32_t capacity) try
    : buffer_t(capacity, TRVASNUtility::DEFAULT_MEMORY_FUNCS), m_capacity(capacity), m_used(0), m_position(0),
      m_dirty(capacity)
{
    length = capacity;
    FileDBBuffer::reset();
} catch (const char*) {
    throw std::bad_alloc();
}

FileDBBuffer::~FileDBBuffer() {}

void FileDBBuffer::reset()
{
    if (m_dirty > 0)
        std::memset(storage, 0, m_dirty);
    m_dirty = 0;
    m_used = 0;
    m_position = 0;
}

void FileDBBuffer::checkRoom(uint32_t n) const
{
    // Subtracting cannot wrap because the position never exceeds the capacity, whereas m_position
    // + n could overflow for a huge n.
    if (n > m_capacity - m_position)
        outOfRange(__LINE__);
}

void FileDBBuffer::checkUsed(uint32_t n) const
{
    if (n > m_used - m_position)
        outOfRange(__LINE__);
}

void FileDBBuffer::advance(uint32_t n)
{
    m_position += n;
    if (m_position > m_used)
        m_used = m_position;
    if (m_position > m_dirty)
        m_dirty = m_position;
}

void FileDBBuffer::setPosition(uint32_t position)
{
    if (position >= m_capacity || position > m_used)
        outOfRange(__LINE__);
    m_position = position;
}

void FileDBBuffer::read(FileDBBinaryFile& file, uint32_t n)
{
    if (n == 0)
        return;
    checkRoom(n);
    file.read(storage + m_position, n);
    advance(n);
}

unsigned char* FileDBBuffer::claim(uint32_t n)
{
    checkRoom(n);
    unsigned char* at = storage + m_position;
    advance(n);
    return at;
}

// The caller must overwrite all n bytes. A full refill skips the zeroing because nothing old
// survives it; a shorter one resets first, so that the bytes after n are zero.
unsigned char* FileDBBuffer::refill(uint32_t n)
{
    if (n != m_capacity)
        reset();
    m_used = 0;
    m_position = 0;
    return claim(n);
}

void FileDBBuffer::get(unsigned char* bytes, uint32_t n)
{
    checkUsed(n);
    if (n > 0)
        std::memcpy(bytes, storage + m_position, n);
    m_position += n;
}

void FileDBBuffer::get(TRVBuffer& value)
{
    uint32_t n = 0;
    const unsigned char* bytes = getInPlace(n);
    value = TRVBuffer(n, bytes);
}

// The pointer leads into the buffer's own storage, so it holds only until the buffer is reset,
// refilled or destroyed.
const unsigned char* FileDBBuffer::getInPlace(uint32_t& n)
{
    const uint32_t start = m_position;
    uint32_t length = 0;
    get(length);
    if (length > m_used - m_position) {
        // A length that runs past the used bytes leaves the position before its prefix, as if
        // nothing had been read.
        m_position = start;
        outOfRange(__LINE__);
    }
    const unsigned char* at = storage + m_position;
    m_position += length;
    n = length;
    return at;
}

void FileDBBuffer::get(uint8_t& value)
{
    get(&value, 1);
}

void FileDBBuffer::get(uint16_t& value)
{
    unsigned char bytes[2];
    get(bytes, 2);
    uint16_t raw;
    std::memcpy(&raw, bytes, 2);
    // Swapping bytes is its own inverse, so the host-to-network call also converts back.
    value = trv_hton(raw);
}

void FileDBBuffer::get(uint32_t& value)
{
    unsigned char bytes[4];
    get(bytes, 4);
    uint32_t raw;
    std::memcpy(&raw, bytes, 4);
    value = trv_hton(raw);
}

void FileDBBuffer::put(const unsigned char* bytes, uint32_t n)
{
    checkRoom(n);
    if (n > 0)
        std::memcpy(storage + m_position, bytes, n);
    advance(n);
}

void FileDBBuffer::put(const TRVBuffer& value)
{
    const uint32_t n = value.getLength();
    // Prefix and value are checked together before either is written, so a refused value leaves
    // the buffer unchanged. With 10 bytes of room a value of 6 fits and one of 7 does not; the
    // first test keeps the second subtraction from wrapping.
    if (n > m_capacity - m_position || 4 > m_capacity - m_position - n)
        outOfRange(__LINE__);
    put(n);
    if (n > 0)
        put(value.getValue(), n);
}

void FileDBBuffer::put(uint8_t value)
{
    put(&value, 1);
}

void FileDBBuffer::put(uint16_t value)
{
    unsigned char bytes[2];
    trv_hton(bytes, value);
    put(bytes, 2);
}

void FileDBBuffer::put(uint32_t value)
{
    unsigned char bytes[4];
    trv_hton(bytes, value);
    put(bytes, 4);
}
