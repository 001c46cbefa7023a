/*
 * The attribute table of distinguished names: short names of the common
 * X.520 attribute types (and the PKCS #9 e-mail address), looked up when a
 * name is parsed from its string form and when it is written; and the
 * string matchers of X.520 (caseExactMatch, caseIgnoreMatch) over IA5 text.
 */
#ifndef ASN_X500ATTR_H
#define ASN_X500ATTR_H

#include "asn_buffer.h"
#include "asn_oid.h"

// Match kind recorded for a parsed attribute type; no comparison uses it.
typedef unsigned char match_t;

struct attr_oid_t {
    const unsigned long* arcs;
    unsigned count;
};

struct attr_entry_t {
    const char* attrName;  // null in the unused rows
    const attr_oid_t* attrOid;
    match_t attrMatch;
};

const int max_attrs = 15;
// Nine rows in use, then empty ones; look-ups stop at the first empty row.
extern const attr_entry_t attr_table[max_attrs];

extern const char* const attrName_C;
extern const char* const attrName_O;
extern const char* const attrName_OU;
extern const char* const attrName_CN;
extern const char* const attrName_L;
extern const char* const attrName_ST;
extern const char* const attrName_T;
extern const char* const attrName_PC;
extern const char* const attrName_MAIL;
extern const attr_oid_t attrOid_C;
extern const attr_oid_t attrOid_O;
extern const attr_oid_t attrOid_OU;
extern const attr_oid_t attrOid_CN;
extern const attr_oid_t attrOid_L;
extern const attr_oid_t attrOid_ST;
extern const attr_oid_t attrOid_T;
extern const attr_oid_t attrOid_PC;
extern const attr_oid_t attrOid_MAIL;

// A table name (matched exactly, as caseExactMatch_IA5 does) or a dotted
// number with oid_separator between the arcs; ASN_X500_OID_SYNTAX_ERROR
// otherwise (the OID is then empty).
int attr_lookup(r_buffer_t& name, unsigned char oid_separator, asn_oid& oid, match_t& match);

// The table name of an object identifier, or null.
const char* attr_name_of(const asn_oid& oid);

// 1 when the texts match: leading spaces ignored, a run of spaces matches
// any run at the same place; the ignoring form compares upper-cased
// (toupper_IA5) characters.
int caseExactMatch_IA5(r_buffer_t& a, r_buffer_t& b);
int caseExactMatch_IA5(r_buffer_t& a, const unsigned char* b);
int caseIgnoreMatch_IA5(r_buffer_t& a, r_buffer_t& b);
int caseIgnoreMatch_IA5(r_buffer_t& a, const unsigned char* b);

#endif
