/*
 * FileDBLogChecksum: the running checksum of the write-ahead log, strong
 * enough to tell a transaction whose frames did not all reach the disk, or
 * whose frames belong to another state of the log, from a whole one (it
 * guards against accidents, not against someone who can write the files:
 * the table hashes do that).  Eight bytes at a time, a multiply-rotate
 * round each; the bytes of one piece may be added in chunks whose lengths
 * are multiples of eight with the same result as in one call.
 */
#ifndef FILEDBLOGCHECKSUM_H
#define FILEDBLOGCHECKSUM_H

#include <cstdint>
#include <cstring>

namespace FileDBLogChecksum {

inline uint64_t round(uint64_t sum, uint64_t word)
{
    sum ^= word * 0x9E3779B97F4A7C15ULL;
    sum = (sum << 29) | (sum >> 35);
    return sum * 0xBF58476D1CE4E5B9ULL;
}

// The first n (at most 8) bytes as a little-endian word, on any host.
inline uint64_t word(const unsigned char* bytes, uint64_t n)
{
    uint64_t value = 0;
    for (uint64_t i = 0; i < n; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Eight bytes as a little-endian word in one load: the byte loop above,
// which the compiler keeps as eight loads and shifts, costs most of a
// commit's checksum.
inline uint64_t word8(const unsigned char* bytes)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// Four rounds a turn: a slot's frame is some 600 rounds, and the loop's
// own steps cost a third of each.
inline uint64_t add(uint64_t sum, const unsigned char* bytes, uint64_t n)
{
    for (; n >= 32; bytes += 32, n -= 32) {
        sum = round(sum, word8(bytes));
        sum = round(sum, word8(bytes + 8));
        sum = round(sum, word8(bytes + 16));
        sum = round(sum, word8(bytes + 24));
    }
    for (; n >= 8; bytes += 8, n -= 8)
        sum = round(sum, word8(bytes));
    if (n > 0)
        sum = round(sum, word(bytes, n) ^ (n << 56));
    return sum;
}

// The checksum a transaction starts from.
inline uint64_t seed(uint64_t salt, uint64_t previous)
{
    return round(round(0x243F6A8885A308D3ULL, salt), previous);
}

}  // namespace FileDBLogChecksum

#endif
