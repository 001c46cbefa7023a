/*
 * C-level BER reader.  Every function takes the address of a cursor and of
 * the count of bytes left; on success both move past what was consumed, on
 * failure both are left unchanged.  Results are 0 or an ASN.1 result code.
 * Heap results come from the C library's malloc and belong to the caller.
 */
#ifndef ASN1_H
#define ASN1_H

#include "asn_codes.h"

#include <ctime>

struct asn_oid_bytes_t {
    unsigned long length;
    unsigned char* data;   // copy of the contents octets, not decoded into arcs
};

// Every identifier and length form.  AsnGetType and AsnGetLength, which
// every element's read calls, take the common forms inline (a one-byte
// identifier; a length of at most two bytes) and hand the rest to these.
int AsnGetTypeAnyForm(const unsigned char** cursor, unsigned long* count, unsigned long* tag,
                      int* constructed, int* cls);
int AsnGetLengthAnyForm(const unsigned char** cursor, unsigned long* count, int* definite,
                        unsigned long* length);

inline int AsnGetType(const unsigned char** cursor, unsigned long* count, unsigned long* tag,
                      int* constructed, int* cls)
{
    const unsigned long left = *count;
    if (left != 0 && (**cursor & 0x1F) != 0x1F) {
        const unsigned char first = **cursor;
        *constructed = (first >> 5) & 1;
        *cls = first >> 6;
        *tag = first & 0x1F;
        *cursor += 1;
        *count = left - 1;
        return 0;
    }
    return AsnGetTypeAnyForm(cursor, count, tag, constructed, cls);
}

inline int AsnGetLength(const unsigned char** cursor, unsigned long* count, int* definite,
                        unsigned long* length)
{
    const unsigned char* p = *cursor;
    const unsigned long left = *count;
    unsigned long used;
    if (left != 0 && p[0] < 0x80) {
        *length = p[0];
        used = 1;
    } else if (left >= 2 && p[0] == 0x81) {
        *length = p[1];
        used = 2;
    } else if (left >= 3 && p[0] == 0x82) {
        *length = (static_cast<unsigned long>(p[1]) << 8) | p[2];
        used = 3;
    } else {
        return AsnGetLengthAnyForm(cursor, count, definite, length);
    }
    *definite = 1;
    *cursor = p + used;
    *count = left - used;
    return 0;
}

int AsnGetIntegerValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                       long* value);
// order 0 keeps the bytes as they are, 1 reverses them (least significant first).
int AsnGetIntegerValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                       unsigned char** bytes, unsigned long* size_out, int order);
int AsnGetLongIntegerValueBigEndian(const unsigned char** cursor, unsigned long* count,
                                    unsigned long size, unsigned char** bytes,
                                    unsigned long* size_out);
int AsnGetLongIntegerValueLittleEndian(const unsigned char** cursor, unsigned long* count,
                                       unsigned long size, unsigned char** bytes,
                                       unsigned long* size_out);
int AsnGetNullValue(const unsigned char** cursor, unsigned long* count, unsigned long size);
int AsnGetBitstringValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                         unsigned char** bytes, unsigned long* bits);
int AsnGetOIDValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                   asn_oid_bytes_t* oid);
int AsnGetOctetstringValue(const unsigned char** cursor, unsigned long* count,
                           unsigned long size, unsigned char** bytes, unsigned long* size_out);
// *text receives a new zero-terminated copy of the size bytes (free with
// free()); the input is not written to.
int AsnGetCharstringValue(const unsigned char** cursor, unsigned long* count, unsigned long size,
                          char** text);

void asn_free_oid(asn_oid_bytes_t* oid);
bool asn_oid_equal(const asn_oid_bytes_t* a, const asn_oid_bytes_t* b);

// UTCTime text ("YYMMDDhhmm[ss]Z" or with "+hhmm"/"-hhmm") to the host's
// local broken-down time; the year is always 1900 + YY.
int UtcstrToLocTime(const char* text, struct tm* time);

#endif
