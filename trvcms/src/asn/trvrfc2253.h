/*
 * The RFC 4514 (RFC 2253) string form of distinguished names, between the
 * text and a list of RDNs whose AVAs are a type name and raw value bytes.
 * Only the core's TRVASNUtility uses it.
 */
#ifndef TRVRFC2253_H
#define TRVRFC2253_H

#include <string>
#include <vector>

namespace trvrfc2253 {

struct AVA {
    std::string type;    // as written: a short name or dotted decimal
    std::string value;   // unescaped bytes (UTF-8 or IA5), or the DER of a #-hex value
    bool der = false;    // the value was written as # and the hex of its DER
};

typedef std::vector<AVA> RDN;

// Appends # and the hex digits (upper case) of a value's DER, the form RFC
// 4514 section 2.4 gives a value that is not written as a string.
void appendHexValue(std::string& out, const unsigned char* der, size_t length);

// Appends the value escaped as RFC 4514 section 2.4 prescribes (a
// backslash before , + " \ < > ; and before a leading # or space or a
// trailing space; NUL as \00), with every byte from 0x80 on written as a
// backslash and two lower-case hex digits.
void appendEscapedValue(std::string& out, const unsigned char* value, size_t length);

// Splits RFC 4514 text into RDNs in text order.  Accepted beyond RFC 4514,
// as the toolkit's name parser does: a leading RDN separator, quoted values
// ("..."), spaces around types and values, a backslash before any
// character.  A value may be empty, or # and the hex of its DER.  Returns 0
// or the runtime's code: ASN_X500_NO_AVA_SEP (an AVA without "="),
// ASN_VALUE_OVERFLOW (a backslash at the end), ASN_INVALID_VALUE (an
// unterminated quote, text after a quoted value, # without an even number
// of hex digits).
int parse(const unsigned char* text, size_t length, std::vector<RDN>& rdns);

}  // namespace trvrfc2253

#endif
