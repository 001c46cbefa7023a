/*
 * Reads and writes DER elements, accepting only the minimal encoding when reading. Readers build
 * on each other, from element() through integer() to zero(), and each works on a copy or delays
 * the cursor update, so that a failed read can be followed by another attempt at the same place.
 * Writers append to the end of a buffer, so nested structures are built from the inside out.
 */
#include "kitder.h"

#include <cstring>

namespace kit {
namespace der {

bool element(Span& in, unsigned char tag, Span& contents)
{
    if (in.size() < 2 || in.at[0] != tag)
        return false;
    const unsigned char* p = in.at + 2;
    size_t length = in.at[1];
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        // The available bytes are checked before p[0] is read. A count of zero would be the
        // indefinite form, which DER forbids, and a leading zero byte is not minimal. Three bytes
        // at most keep length within 0xFFFFFF.
        if (count == 0 || count > 3 || static_cast<size_t>(in.end - p) < count || p[0] == 0)
            return false;
        length = 0;
        // The length bytes 82 01 0A give count 2 and 0x01 << 8 | 0x0A = 266.
        for (size_t i = 0; i < count; ++i)
            length = length << 8 | p[i];
        p += count;
        // 81 7F is refused, since 127 fits the short form.
        if (length < 0x80)
            return false;
    }
    if (static_cast<size_t>(in.end - p) < length)
        return false;
    contents = {p, p + length};
    in.at = p + length;
    return true;
}

bool integer(Span& in, Span& magnitude)
{
    Span rest = in;
    Span value{};
    if (!element(rest, TAG_INTEGER, value) || value.empty() || (value.at[0] & 0x80) != 0)
        return false;
    // 00 80 loses its sign byte and gives 80, while 00 7F is refused because 7F needs none. A lone
    // 00 stays as it is, which zero() relies on.
    if (value.size() > 1 && value.at[0] == 0) {
        if ((value.at[1] & 0x80) == 0)
            return false;
        ++value.at;
    }
    magnitude = value;
    in = rest;
    return true;
}

bool zero(Span& in)
{
    Span rest = in;
    Span value{};
    if (!integer(rest, value) || value.size() != 1 || value.at[0] != 0)
        return false;
    in = rest;
    return true;
}

bool fixed(Span& in, const unsigned char* bytes, size_t length)
{
    if (in.size() < length || std::memcmp(in.at, bytes, length) != 0)
        return false;
    in.at += length;
    return true;
}

void append(SecretBytes& out, unsigned char tag, const unsigned char* contents, size_t length)
{
    out.push_back(tag);
    if (length < 0x80) {
        out.push_back(static_cast<unsigned char>(length));
    } else {
        unsigned char bytes[sizeof length];
        unsigned count = 0;
        // The bytes are collected lowest first and written back in reverse: 266 is stored as 0A 01
        // and comes out as 82 01 0A.
        for (size_t rest = length; rest != 0; rest >>= 8)
            bytes[count++] = static_cast<unsigned char>(rest);
        out.push_back(static_cast<unsigned char>(0x80 | count));
        while (count > 0)
            out.push_back(bytes[--count]);
    }
    out.insert(out.end(), contents, contents + length);
}

void append(SecretBytes& out, unsigned char tag, const SecretBytes& contents)
{
    append(out, tag, contents.data(), contents.size());
}

void appendInteger(SecretBytes& out, const SecretBytes& magnitude)
{
    size_t skip = 0;
    // The last byte is kept even if zero, so 00 00 is written as 02 01 00. An empty magnitude
    // gives the same through the push below.
    while (skip + 1 < magnitude.size() && magnitude[skip] == 0)
        ++skip;
    SecretBytes value;
    if (magnitude.empty() || (magnitude[skip] & 0x80) != 0)
        value.push_back(0);
    value.insert(value.end(), magnitude.begin() + static_cast<long>(skip), magnitude.end());
    append(out, TAG_INTEGER, value);
}

} // namespace der
} // namespace kit
