// Conversions between IA5 (Latin-1), UCS-2, UCS-4 and UTF-8.
#include "asn_convert.h"

namespace {

// Unit i of a big-endian input of width-byte units; a last unit cut short
// reads as if completed with zero bytes.
uint32_t unitAt(const r_buffer_t& in, unsigned long i, unsigned width)
{
    uint32_t value = 0;
    for (unsigned k = 0; k < width; ++k) {
        // Two-byte units of the input 00 41 00 read as 0x0041 and then 0x0000, the missing byte
        // counting as zero.
        unsigned long pos = i * width + k;
        value = (value << 8) | (pos < in.length ? in.data[pos] : 0u);
    }
    return value;
}

unsigned long unitCount(const r_buffer_t& in, unsigned width)
{
    // Rounds up so that a cut-off last unit is counted: 5 bytes of width 2 make 3 units.
    return (in.length + width - 1) / width;
}

void putUnit(buffer_t& out, uint32_t value, unsigned width)
{
    // Writes the highest byte first, matching the order unitAt reads. The index stays one above
    // the byte number because an unsigned k could not go below 0 to end the loop.
    for (unsigned k = width; k > 0; --k)
        out.append(static_cast<unsigned char>(value >> (8 * (k - 1))));
}

// Re-encodes every unit of the input; a unit above limit undoes the output.
int recode(const r_buffer_t& in, unsigned inWidth, buffer_t& out, unsigned outWidth,
           uint32_t limit)
{
    // Remember where this call's output starts, so that a failure removes only what it added and
    // keeps earlier content.
    unsigned long entry = out.length;
    unsigned long count = unitCount(in, inWidth);
    for (unsigned long i = 0; i < count; ++i) {
        uint32_t value = unitAt(in, i, inWidth);
        if (value > limit) {
            out.truncate(entry);
            return ASN_CANT_CONVERT;
        }
        putUnit(out, value, outWidth);
    }
    return 0;
}

void putUTF8(buffer_t& out, uint32_t v)
{
    if (v < 0x80) {
        out.append(static_cast<unsigned char>(v));
        return;
    }
    // Lead byte marks and value limits of the 2- to 6-byte forms.
    static const struct {
        uint32_t max;
        unsigned char lead;
    } forms[] = {{0x7FF, 0xC0}, {0xFFFF, 0xE0}, {0x1FFFFF, 0xF0}, {0x3FFFFFF, 0xF8},
                 {0x7FFFFFFF, 0xFC}};
    // The first form whose limit holds the value is the shortest one. For 0x20AC that is the
    // 3-byte form with shift 12: the lead is 0xE0 + 2 = 0xE2, then the groups of six bits give
    // 0x82 and 0xAC.
    for (unsigned n = 0; n < 5; ++n) {
        if (v <= forms[n].max) {
            unsigned shift = 6 * (n + 1);
            out.append(static_cast<unsigned char>(forms[n].lead + (v >> shift)));
            while (shift > 0) {
                shift -= 6;
                out.append(static_cast<unsigned char>(0x80 | ((v >> shift) & 0x3F)));
            }
            return;
        }
    }
}

// Each unit is encoded on its own, so two-byte surrogates are not joined into one character.
int toUTF8(const r_buffer_t& in, unsigned width, buffer_t& out)
{
    unsigned long count = unitCount(in, width);
    for (unsigned long i = 0; i < count; ++i)
        putUTF8(out, unitAt(in, i, width));
    return 0;
}

// Decodes the sequence at in[pos]; false for anything RFC 3629 calls
// ill-formed apart from the 5- and 6-byte forms and surrogates, which the
// runtime's UCS-4 keeps.
bool readUTF8(const r_buffer_t& in, unsigned long& pos, uint32_t& value)
{
    // The caller guarantees pos < in.length. The position moves only when a whole sequence has
    // been accepted.
    unsigned char lead = in.data[pos];
    if (lead < 0x80) {
        value = lead;
        ++pos;
        return true;
    }
    static const struct {
        unsigned char first, last;
        unsigned length;
        uint32_t minimum;
    } leads[] = {{0xC0, 0xDF, 2, 0x80},       {0xE0, 0xEF, 3, 0x800},
                 {0xF0, 0xF7, 4, 0x10000},    {0xF8, 0xFB, 5, 0x200000},
                 {0xFC, 0xFD, 6, 0x4000000}};
    for (const auto& form : leads) {
        if (lead < form.first || lead > form.last)
            continue;
        // Checked before the loop below, which reads the continuation bytes without testing the
        // length again.
        if (in.length - pos < form.length)
            return false;
        // Subtracting the first lead of the form leaves the payload bits: 0xE2 - 0xE0 = 2.
        uint32_t v = lead - form.first;
        for (unsigned k = 1; k < form.length; ++k) {
            unsigned char c = in.data[pos + k];
            if ((c & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (c & 0x3Fu);
        }
        // Refuses values that fit a shorter form: C0 80 decodes to 0, below the 0x80 a 2-byte
        // sequence must reach.
        if (v < form.minimum)
            return false;
        value = v;
        pos += form.length;
        return true;
    }
    // Reached by leads that match no row: stray continuation bytes 0x80 to 0xBF, and 0xFE and
    // 0xFF.
    return false;
}

int fromUTF8(const r_buffer_t& in, buffer_t& out, unsigned width, uint32_t limit)
{
    unsigned long pos = 0;
    while (pos < in.length) {
        uint32_t value = 0;
        if (!readUTF8(in, pos, value) || value > limit)
            return ASN_CANT_CONVERT;
        putUnit(out, value, width);
    }
    return 0;
}

}  // namespace

int U2UTF8(r_buffer_t in, buffer_t& out)
{
    return toUTF8(in, 4, out);
}

int BMP2UTF8(r_buffer_t in, buffer_t& out)
{
    return toUTF8(in, 2, out);
}

int IA52UTF8(r_buffer_t in, buffer_t& out)
{
    // Every byte counts as its Latin-1 character, so 0xE9 becomes C3 A9.
    return toUTF8(in, 1, out);
}

int UTF82U(r_buffer_t in, buffer_t& out)
{
    // This limit refuses nothing, because the longest sequence carries 31 bits.
    return fromUTF8(in, out, 4, 0xFFFFFFFF);
}

int UTF82BMP(r_buffer_t in, buffer_t& out)
{
    return fromUTF8(in, out, 2, 0xFFFF);
}

int UTF82IA5(r_buffer_t in, buffer_t& out)
{
    return fromUTF8(in, out, 1, 0xFF);
}

int U2BMP(const r_buffer_t& in, buffer_t& out)
{
    return recode(in, 4, out, 2, 0xFFFF);
}

int U2IA5(const r_buffer_t& in, buffer_t& out)
{
    return recode(in, 4, out, 1, 0xFF);
}

int BMP2U(const r_buffer_t& in, buffer_t& out)
{
    // A two-byte unit cannot exceed this limit, so widening does not fail.
    return recode(in, 2, out, 4, 0xFFFF);
}

int BMP2IA5(const r_buffer_t& in, buffer_t& out)
{
    // Characters above 0xFF have no single-byte form, and one of them makes the whole conversion
    // fail.
    return recode(in, 2, out, 1, 0xFF);
}

int IA52BMP(const r_buffer_t& in, buffer_t& out)
{
    return recode(in, 1, out, 2, 0xFF);
}

int IA52U(const r_buffer_t& in, buffer_t& out)
{
    return recode(in, 1, out, 4, 0xFF);
}

int BMP2Array(r_buffer_t& in, unsigned short* out, size_t capacity)
{
    // Capacity counts elements, not bytes, and must include the closing zero: 6 bytes need room
    // for 4. Unlike recode, this refuses a cut-off last unit instead of padding it.
    unsigned long count = in.length / 2;
    if (in.length % 2 != 0 || out == nullptr || capacity < count + 1)
        return ASN_CANT_CONVERT;
    for (unsigned long i = 0; i < count; ++i)
        out[i] = static_cast<unsigned short>(unitAt(in, i, 2));
    // Zero units inside the input are copied as well, so a reader that stops at the first zero, as
    // Array2BMP does, may see less than was converted.
    out[count] = 0;
    return 0;
}

int Univ2Array(r_buffer_t& in, unsigned long* out, size_t capacity)
{
    // The same rules as in BMP2Array with four-byte units: 8 bytes need a capacity of 3.
    unsigned long count = in.length / 4;
    if (in.length % 4 != 0 || out == nullptr || capacity < count + 1)
        return ASN_CANT_CONVERT;
    for (unsigned long i = 0; i < count; ++i)
        out[i] = unitAt(in, i, 4);
    out[count] = 0;
    return 0;
}

int Array2BMP(const unsigned short* in, buffer_t& out)
{
    // A null array counts as empty: nothing is appended and the result is 0. The closing zero is
    // not written.
    for (; in != nullptr && *in != 0; ++in)
        putUnit(out, *in, 2);
    return 0;
}

int Array2Univ(const unsigned long* in, buffer_t& out)
{
    // Stops at the first zero element, which therefore cannot be part of the text.
    for (; in != nullptr && *in != 0; ++in)
        putUnit(out, static_cast<uint32_t>(*in), 4);
    return 0;
}
