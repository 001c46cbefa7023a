// Hex text to bytes and back, for the string tests' tables.
#ifndef TRV_TESTS_ASNSTRINGS_HEXBYTES_H
#define TRV_TESTS_ASNSTRINGS_HEXBYTES_H

#include "asn_buffer.h"

#include <string>

// Takes two digits at a time, so a trailing odd digit is dropped and an empty string gives no
// bytes. std::stoi throws on a pair that holds no hex number.
inline std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string toHex(const unsigned char* p, unsigned long n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned long i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

inline std::string toHex(const r_buffer_t& b)
{
    return toHex(b.data, b.length);
}

inline std::string toHex(const std::string& s)
{
    return toHex(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Hands over the string's own pointer and length, so embedded zero bytes count. Keep s alive while
// the view is used.
inline r_buffer_t view(const std::string& s)
{
    return r_buffer_t(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

inline std::string bytes(const r_buffer_t& b)
{
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

#endif
