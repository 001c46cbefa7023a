/*
 * Code-set converters of the ASN.1 character strings and the character
 * tables behind them.
 *
 * Forms: IA5 is one byte a character holding its code point (0x80 to 0xFF
 * are Latin-1); PrintableString and VisibleString are IA5 restricted to their
 * sets; BMP is UCS-2 and Universal UCS-4, both big-endian; UTF-8 uses the 1-
 * to 6-byte forms of RFC 2279 (up to U+7FFFFFFF); T.61 is ITU-T T.61 with the
 * non-spacing diacritics 0xC1 to 0xCF written before the base letter.
 *
 * Every converter appends to its output and returns 0 or ASN_CANT_CONVERT.
 * The narrowing converters, the T.61 converters and the array readers leave
 * the output as it was on failure; the UTF-8 decoders keep what they appended
 * before the sequence that failed.
 */
#ifndef ASN_CONVERT_H
#define ASN_CONVERT_H

#include "asn_buffer.h"
#include "asn_codes.h"

#include <cstddef>
#include <cstdint>

// IA5 byte -> local character, -1 where there is none (the local code page
// is ASCII).
extern const int32_t IA52Local_table[256];
// Local character as a signed char, offset by 128 -> IA5 character or -1.
extern const int32_t Local2IA5_table[256];
// 1 for the 74 PrintableString characters of X.680, else 0.
extern const int32_t printableStringCharacterIA5_table[256];
// 1 for the graphic characters 0x20 to 0x7E, else 0.
extern const int32_t visibleStringCharacterIA5_table[256];

// UTF-8 output never fails (UCS-4 units above 0x7FFFFFFF write nothing).
int U2UTF8(r_buffer_t in, buffer_t& out);
int BMP2UTF8(r_buffer_t in, buffer_t& out);
int IA52UTF8(r_buffer_t in, buffer_t& out);

// UTF-8 input: overlong forms, sequences cut short by the end of the input,
// stray and malformed continuation bytes fail.
int UTF82U(r_buffer_t in, buffer_t& out);
int UTF82BMP(r_buffer_t in, buffer_t& out);
int UTF82IA5(r_buffer_t in, buffer_t& out);

// Widening never fails; narrowing fails on the first unit that does not fit.
int U2BMP(const r_buffer_t& in, buffer_t& out);
int U2IA5(const r_buffer_t& in, buffer_t& out);
int BMP2U(const r_buffer_t& in, buffer_t& out);
int BMP2IA5(const r_buffer_t& in, buffer_t& out);
int IA52BMP(const r_buffer_t& in, buffer_t& out);
int IA52U(const r_buffer_t& in, buffer_t& out);

int T612BMP(const r_buffer_t& in, buffer_t& out);
int T612IA5(const r_buffer_t& in, buffer_t& out);
int IA52T61(const r_buffer_t& in, buffer_t& out);

// These replace the output by the text; IA52P and IA52V first check every
// character against the set and leave the output untouched when one is not
// in it.
int P2IA5(const r_buffer_t& in, buffer_t& out);
int V2IA5(const r_buffer_t& in, buffer_t& out);
int IA52P(const r_buffer_t& in, buffer_t& out);
int IA52V(const r_buffer_t& in, buffer_t& out);

unsigned char toupper_IA5(unsigned char c);
unsigned int toupper_BMP(unsigned int u);
unsigned long toupper_UNIV(unsigned long u);

// Fill a zero-terminated array of at most capacity units (terminator
// included); too little room, or an input that is not whole units, fails.
int BMP2Array(r_buffer_t& in, unsigned short* out, size_t capacity);
int Univ2Array(r_buffer_t& in, unsigned long* out, size_t capacity);
// Append the units before the first zero; Universal units keep their low 32
// bits.
int Array2BMP(const unsigned short* in, buffer_t& out);
int Array2Univ(const unsigned long* in, buffer_t& out);

#endif
