/*
 * FileDBLogFormat: the bytes of the write-ahead log's header and frame
 * heads (FileDBLog has the layout), big-endian, read through one bounded
 * cursor so that a log of any bytes is read without overrun.
 */
#ifndef FILEDBLOGFORMAT_H
#define FILEDBLOGFORMAT_H

#include <cstdint>
#include <cstring>

namespace FileDBLogFormat {

enum Kind { PAGE = 1, LENGTH = 2, IDENTITY = 3, COMMIT = 4 };

const uint64_t HEADER_SIZE = 16;
const uint64_t FRAME_HEAD_SIZE = 20;
const uint64_t TABLE_HEADER_SIZE = 80;
const uint64_t IDENTITY_SIZE = 16 + TABLE_HEADER_SIZE;
const unsigned char MAGIC[8] = {'T', 'R', 'V', 'S', 'W', 'A', 'L', '1'};

inline void put32(unsigned char* p, uint32_t value)
{
    for (int i = 3; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value);
}

inline void put64(unsigned char* p, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value);
}

inline uint64_t get(const unsigned char* p, int n)
{
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

inline void putHeader(unsigned char* p, uint64_t salt)
{
    std::memcpy(p, MAGIC, sizeof MAGIC);
    put64(p + 8, salt);
}

// False for bytes that are no log header.
inline bool getHeader(const unsigned char* p, uint64_t& salt)
{
    if (std::memcmp(p, MAGIC, sizeof MAGIC) != 0)
        return false;
    salt = get(p + 8, 8);
    return true;
}

inline void putFrameHead(unsigned char* p, int kind, int role, uint64_t offset, uint64_t length)
{
    put32(p, static_cast<uint32_t>(kind));
    put32(p + 4, static_cast<uint32_t>(role));
    put64(p + 8, offset);
    put32(p + 16, static_cast<uint32_t>(length));
}

struct FrameHead {
    int kind;
    int role;
    uint64_t offset;
    uint64_t length;
};

// False for a head no writer of the log makes: a kind or role out of
// range, a commit of another length, an identity of another size.
inline bool getFrameHead(const unsigned char* p, int roles, FrameHead& head)
{
    const uint64_t kind = get(p, 4), role = get(p + 4, 4);
    head.offset = get(p + 8, 8);
    head.length = get(p + 16, 4);
    if (kind < PAGE || kind > COMMIT || role >= static_cast<uint64_t>(roles))
        return false;
    head.kind = static_cast<int>(kind);
    head.role = static_cast<int>(role);
    if (kind == COMMIT)
        return head.length == 8 && role == 0 && head.offset == 0;
    if (kind == IDENTITY)
        return head.length == IDENTITY_SIZE;
    if (kind == LENGTH)
        return head.length == 0;
    return head.length > 0;
}

}  // namespace FileDBLogFormat

#endif
