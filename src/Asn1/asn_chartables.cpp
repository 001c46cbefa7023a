// Character tables, upper-casing and the PrintableString and VisibleString
// checks.
#include "asn_convert.h"

namespace {

// Each table is spelled out from its rule at compile time, so a reader
// checks the rule rather than 256 numbers.
constexpr int32_t ia52local(int c)
{
    return c < 128 ? c : -1;
}

// Index = (signed char) c + 128: characters 0 to 127 sit at 128 to 255.
constexpr int32_t local2ia5(int index)
{
    return index >= 128 ? index - 128 : -1;
}

// X.680 PrintableString: letters, digits, space and ' ( ) + , - . / : = ?
constexpr int32_t printable(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == ' ' || c == '\'' || c == '(' || c == ')' || c == '+' || c == ',' ||
                   c == '-' || c == '.' || c == '/' || c == ':' || c == '=' || c == '?'
               ? 1
               : 0;
}

constexpr int32_t visible(int c)
{
    return c >= 0x20 && c <= 0x7E ? 1 : 0;
}

int replaceIfAllIn(const int32_t* set, const r_buffer_t& in, buffer_t& out)
{
    if (set != nullptr) {
        for (unsigned long i = 0; i < in.length; ++i) {
            if (set[in.data[i]] == 0)
                return ASN_CANT_CONVERT;
        }
    }
    out.clear();
    out.append(in.data, in.length);
    return 0;
}

}  // namespace

#define ASN_ROW(f, b)                                                                         \
    f(b + 0), f(b + 1), f(b + 2), f(b + 3), f(b + 4), f(b + 5), f(b + 6), f(b + 7), f(b + 8), \
        f(b + 9), f(b + 10), f(b + 11), f(b + 12), f(b + 13), f(b + 14), f(b + 15)
#define ASN_TABLE(f)                                                                       \
    {ASN_ROW(f, 0),   ASN_ROW(f, 16),  ASN_ROW(f, 32),  ASN_ROW(f, 48),  ASN_ROW(f, 64),  \
     ASN_ROW(f, 80),  ASN_ROW(f, 96),  ASN_ROW(f, 112), ASN_ROW(f, 128), ASN_ROW(f, 144), \
     ASN_ROW(f, 160), ASN_ROW(f, 176), ASN_ROW(f, 192), ASN_ROW(f, 208), ASN_ROW(f, 224), \
     ASN_ROW(f, 240)}

const int32_t IA52Local_table[256] = ASN_TABLE(ia52local);
const int32_t Local2IA5_table[256] = ASN_TABLE(local2ia5);
const int32_t printableStringCharacterIA5_table[256] = ASN_TABLE(printable);
const int32_t visibleStringCharacterIA5_table[256] = ASN_TABLE(visible);

#undef ASN_TABLE
#undef ASN_ROW

int P2IA5(const r_buffer_t& in, buffer_t& out)
{
    return replaceIfAllIn(nullptr, in, out);
}

int V2IA5(const r_buffer_t& in, buffer_t& out)
{
    return replaceIfAllIn(nullptr, in, out);
}

int IA52P(const r_buffer_t& in, buffer_t& out)
{
    return replaceIfAllIn(printableStringCharacterIA5_table, in, out);
}

int IA52V(const r_buffer_t& in, buffer_t& out)
{
    return replaceIfAllIn(visibleStringCharacterIA5_table, in, out);
}

unsigned char toupper_IA5(unsigned char c)
{
    bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE);
    return lower ? static_cast<unsigned char>(c - 0x20) : c;
}

unsigned int toupper_BMP(unsigned int u)
{
    // Latin Extended-A pairs capital and small letters as even/odd from
    // U+0100 and U+014A, and as odd/even from U+0139 and U+0179.
    if (u == 0xFF)
        return 0x178;
    if (u < 0x100)
        return toupper_IA5(static_cast<unsigned char>(u));
    if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177))
        return u & ~1u;
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
        return ((u + 1) & ~1u) - 1;
    return u;
}

unsigned long toupper_UNIV(unsigned long u)
{
    return u > 0xFFFF ? u : toupper_BMP(static_cast<unsigned int>(u));
}
