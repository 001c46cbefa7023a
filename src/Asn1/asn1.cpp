/*
 * Decodes BER elements piece by piece from a caller's pointer and remaining count: first the
 * identifier, then the length, then the contents with the decoder for that type. The decoders that
 * consume input work on a local copy of the position and write it back on success. Contents of
 * variable size are handed out as malloc blocks, which the caller then owns and must release with
 * free. The last function turns a decoded UTC time string into local calendar time.
 */
#include "asn1.h"
#include "asn_read_budget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A private cursor: every read checks what is left and moves only the copy;
// commit() hands the new position back to the caller.
struct cursor_t {
    const unsigned char** where;
    unsigned long* left_out;
    const unsigned char* p;
    unsigned long left;

    cursor_t(const unsigned char** c, unsigned long* n) : where(c), left_out(n), p(*c), left(*n) {}
    bool take(unsigned char& byte)
    {
        if (left == 0)
            return false;
        byte = *p++;
        --left;
        return true;
    }
    bool has(unsigned long n) const { return left >= n; }
    // Makes no check of its own: without has(n) beforehand, left would wrap round to a huge count.
    void skip(unsigned long n) { p += n; left -= n; }
    // The caller's position changes here and nowhere else, so a return before this leaves its
    // pointer and count untouched.
    int commit() { *where = p; *left_out = left; return 0; }
    // Moves past n bytes, handing out a C-library copy of them with extra
    // spare bytes after.
    int take_copy(unsigned long n, unsigned char** out, unsigned long extra = 0);
};

unsigned char* copy_block(const unsigned char* bytes, unsigned long n, unsigned long extra = 0)
{
    asn_read_budget::charge(n + extra);
    // malloc(0) may return null, which would be taken for lack of memory, so at least one byte is
    // requested.
    auto* block = static_cast<unsigned char*>(std::malloc(n + extra ? n + extra : 1));
    if (block && n)
        std::memcpy(block, bytes, n);
    return block;
}

int cursor_t::take_copy(unsigned long n, unsigned char** out, unsigned long extra)
{
    if (!has(n))
        return ASN_NO_MORE_DATA;
    unsigned char* block = copy_block(p, n, extra);
    if (!block)
        return ASN_NO_MEMORY;
    skip(n);
    *out = block;
    return 0;
}

} // namespace

int AsnGetTypeAnyForm(const unsigned char** cursor, unsigned long* count, unsigned long* tag,
                      int* constructed, int* cls)
{
    cursor_t c(cursor, count);
    unsigned char first;
    if (!c.take(first))
        return ASN_NO_MORE_DATA;
    *constructed = (first & 0x20) ? 1 : 0;
    *cls = first >> 6;
    // Low five bits other than 31 are the tag itself: 30 hex gives constructed, class 0 and tag
    // 16.
    if ((first & 0x1F) != 0x1F) {
        *tag = first & 0x1F;
        return c.commit();
    }
    // In the high-tag form each octet adds seven bits and a set top bit means more follow, so 1F
    // 81 01 gives (1 << 7) | 1 = 129. If the octets run out, constructed and cls have already been
    // written.
    unsigned long value = 0;
    unsigned char byte;
    do {
        if (!c.take(byte))
            return ASN_NO_MORE_DATA;
        value = (value << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    *tag = value;
    return c.commit();
}

int AsnGetLengthAnyForm(const unsigned char** cursor, unsigned long* count, int* definite,
                        unsigned long* length)
{
    cursor_t c(cursor, count);
    unsigned char first;
    if (!c.take(first))
        return ASN_NO_MORE_DATA;
    // 80 hex is the indefinite form. The length of 0 is then no real length, so callers must test
    // definite before using it.
    if (first == 0x80) {
        *definite = 0;
        *length = 0;
        return c.commit();
    }
    if (first < 0x80) {
        *definite = 1;
        *length = first;
        return c.commit();
    }
    // In the long form the low seven bits count the length octets: 82 01 00 has two of them and
    // gives 256. The single check for n octets is what allows the loop to index c.p directly.
    const unsigned n = first & 0x7F;
    if (!c.has(n))
        return ASN_NO_MORE_DATA;
    unsigned long value = 0;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char byte = c.p[i];
        // Lengths are 32 bits; a wider one announces more than any input holds.
        if (value > 0xFFFFFFUL)
            return ASN_NO_MORE_DATA;
        value = (value << 8) | byte;
    }
    c.skip(n);
    *definite = 1;
    *length = value;
    return c.commit();
}

int AsnGetIntegerValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                       long* value)
{
    cursor_t c(cursor, count);
    if (size > 4)
        return ASN_VALUE_OVERFLOW;
    if (!c.has(size))
        return ASN_NO_MORE_DATA;
    long v = 0;
    for (unsigned long i = 0; i < size; ++i) {
        v = static_cast<long>((static_cast<unsigned long>(v) << 8) | c.p[i]);
        // The first octet carries the sign. FF 7F starts as 255 - 256 = -1, and shifting in 7F
        // then gives -129. With size 0 the loop does not run and the value is 0.
        if (i == 0 && (c.p[0] & 0x80))
            v -= 256;
    }
    c.skip(size);
    *value = v;
    return c.commit();
}

int AsnGetIntegerValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                       unsigned char** bytes, unsigned long* size_out, int order)
{
    cursor_t c(cursor, count);
    if (size > 4)
        return ASN_VALUE_OVERFLOW;
    if (size == 0)
        return ASN_INVALID_LENGTH;
    unsigned char* block;
    if (const int rc = c.take_copy(size, &block))
        return rc;
    // Order 1 reverses the copy in place by swapping from both ends, so 01 02 03 becomes 03 02 01
    // and a middle octet stays put.
    if (order == 1)
        for (unsigned long i = 0; i < size / 2; ++i) {
            const unsigned char t = block[i];
            block[i] = block[size - 1 - i];
            block[size - 1 - i] = t;
        }
    *bytes = block;
    *size_out = size;
    return c.commit();
}

int AsnGetLongIntegerValueBigEndian(const unsigned char** cursor, unsigned long* count,
                                    unsigned long size, unsigned char** bytes,
                                    unsigned long* size_out)
{
    return AsnGetIntegerValue(cursor, count, size, bytes, size_out, 0);
}

int AsnGetLongIntegerValueLittleEndian(const unsigned char** cursor, unsigned long* count,
                                       unsigned long size, unsigned char** bytes,
                                       unsigned long* size_out)
{
    return AsnGetIntegerValue(cursor, count, size, bytes, size_out, 1);
}

int AsnGetNullValue(const unsigned char**, unsigned long*, unsigned long)
{
    return 0;
}

int AsnGetBitstringValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                         unsigned char** bytes, unsigned long* bits)
{
    cursor_t c(cursor, count);
    if (size > 4)
        return ASN_VALUE_OVERFLOW;
    if (size == 0)
        return ASN_INVALID_LENGTH;
    if (!c.has(size))
        return ASN_NO_MORE_DATA;
    // The first contents octet counts the unused bits at the end, 0 to 7. With no data octets
    // after it there are no bits to leave unused, so it must be 0.
    const unsigned unused = c.p[0];
    if (unused > 7 || (unused != 0 && size == 1))
        return ASN_INVALID_ENCODING;
    c.skip(1);
    unsigned char* block;
    if (const int rc = c.take_copy(size - 1, &block))
        return rc;
    // size includes the count octet, so the last data octet sits at size - 2. Contents 03 FF
    // become F8 with 1 * 8 - 3 = 5 bits.
    if (size > 1)
        block[size - 2] &= static_cast<unsigned char>(0xFF << unused);
    *bytes = block;
    *bits = (size - 1) * 8 - unused;
    return c.commit();
}

int AsnGetOIDValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                   asn_oid_bytes_t* oid)
{
    cursor_t c(cursor, count);
    if (!oid)
        return ASN_INVALID_PARAMETER;
    if (size == 0)
        return ASN_INVALID_LENGTH;
    unsigned char* block;
    if (const int rc = c.take_copy(size, &block))
        return rc;
    // The block now belongs to oid, and asn_free_oid releases it.
    oid->data = block;
    oid->length = size;
    return c.commit();
}

int AsnGetOctetstringValue(const unsigned char** cursor, unsigned long* count,
                           unsigned long size, unsigned char** bytes, unsigned long* size_out)
{
    cursor_t c(cursor, count);
    if (size == 0)
        return ASN_INVALID_LENGTH;
    unsigned char* block;
    if (const int rc = c.take_copy(size, &block))
        return rc;
    *bytes = block;
    *size_out = size;
    return c.commit();
}

int AsnGetCharstringValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                          char** text)
{
    cursor_t c(cursor, count);
    if (size == 0)
        return ASN_INVALID_LENGTH;
    unsigned char* block;
    // The spare byte holds the terminator. A zero octet inside the contents would end the text
    // early for C string functions, as no length is returned.
    if (const int rc = c.take_copy(size, &block, 1))
        return rc;
    block[size] = 0;
    *text = reinterpret_cast<char*>(block);
    return c.commit();
}

// Frees the bytes but not the struct itself. Clearing the pointer lets a second call pass null to
// free, which does nothing.
void asn_free_oid(asn_oid_bytes_t* oid)
{
    if (!oid)
        return;
    std::free(oid->data);
    oid->data = nullptr;
    oid->length = 0;
}

bool asn_oid_equal(const asn_oid_bytes_t* a, const asn_oid_bytes_t* b)
{
    // This also makes two null pointers equal, while one null never equals an OID.
    if (a == b)
        return true;
    if (!a || !b || a->length != b->length)
        return false;
    // An empty OID may have null data, as after asn_free_oid, and that must not reach memcmp.
    return a->length == 0 || std::memcmp(a->data, b->data, a->length) == 0;
}

namespace {

// Reads one "%2lu" field at text + *pos; the scan never passes the end.
bool two_digits(const char* text, size_t* pos, long* out)
{
    unsigned long v;
    int used = 0;
    // %n does not count towards the result of sscanf, so one converted field returns 1. used then
    // tells how far to move.
    if (std::sscanf(text + *pos, "%2lu%n", &v, &used) != 1)
        return false;
    *pos += static_cast<size_t>(used);
    *out = static_cast<long>(v);
    return true;
}

} // namespace

// Takes YYMMDDhhmm, optional seconds, then Z or an offset such as +0130. The result is written on
// success only.
int UtcstrToLocTime(const char* text, struct tm* time)
{
    if (!text || !time)
        return ASN_INVALID_ENCODING;
    const size_t len = std::strlen(text);
    long year, month, day, hour, minute, second = 0;
    size_t pos = 0;
    if (!two_digits(text, &pos, &year) || !two_digits(text, &pos, &month) ||
        !two_digits(text, &pos, &day) || !two_digits(text, &pos, &hour) ||
        !two_digits(text, &pos, &minute))
        return ASN_INVALID_ENCODING;
    // The scans accept a last field of one digit, so 991231121 gets this far with 9 characters.
    // Without this test text[10] would lie past the terminator.
    if (len < 11)
        return ASN_INVALID_ENCODING;
    size_t zone = 10;
    // No zone character at index 10 means that two digits of seconds come first, which puts the
    // zone at 12.
    if (text[10] != 'Z' && text[10] != '+' && text[10] != '-') {
        size_t p = 10;
        if (!two_digits(text, &p, &second) || len < 13)
            return ASN_INVALID_ENCODING;
        zone = 12;
    }
    int sign = 0;
    long off_hours = 0, off_minutes = 0;
    if (text[zone] == '+' || text[zone] == '-') {
        // A positive offset is ahead of UTC and is subtracted below: 1200+0130 gives hour 11 and
        // minute -30, which timegm normalises to 10:30.
        sign = text[zone] == '+' ? 1 : -1;
        size_t p = zone + 1;
        if (!two_digits(text, &p, &off_hours) || !two_digits(text, &p, &off_minutes))
            return ASN_INVALID_ENCODING;
    } else if (text[zone] != 'Z') {
        return ASN_INVALID_ENCODING;
    }
    struct tm utc;
    std::memset(&utc, 0, sizeof utc);
    utc.tm_sec = static_cast<int>(second);
    utc.tm_min = static_cast<int>(minute - sign * off_minutes);
    utc.tm_hour = static_cast<int>(hour - sign * off_hours);
    utc.tm_mday = static_cast<int>(day);
    utc.tm_mon = static_cast<int>(month - 1);
    utc.tm_year = static_cast<int>(year);
    // The fields now describe UTC: convert without going through local time.
    const time_t t = timegm(&utc);
    struct tm local;
    if (!localtime_r(&t, &local))
        return ASN_INVALID_ENCODING;
    *time = local;
    return 0;
}
