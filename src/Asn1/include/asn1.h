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

int AsnGetType(const unsigned char** cursor, unsigned long* count, unsigned long* tag,
               int* constructed, int* cls);
int AsnGetLength(const unsigned char** cursor, unsigned long* count, int* definite,
                 unsigned long* length);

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
