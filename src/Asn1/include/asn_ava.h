/*
 * asn_AVA: AttributeValueAssertion ::= SEQUENCE { type OBJECT IDENTIFIER,
 * value DirectoryString }, one attribute of a distinguished name, with the
 * syntax characters of its string form type=value.  A value that is no
 * DirectoryString is kept opaque (asn_attributeValue).
 */
#ifndef ASN_AVA_H
#define ASN_AVA_H

#include "asn_attributevalue.h"
#include "asn_oid.h"
#include "asn_sequence.h"
#include "asn_x500attr.h"

class asn_AVA : public asn_sequence {
public:
    explicit asn_AVA(security_t sec = ASN_ORDINARY);
    ~asn_AVA() override;

    // The local forms take ASCII characters; anything above 127 is refused
    // with ASN_CANT_CONVERT and changes nothing.
    int set_attr_value_separator(char c);
    int set_quote_mark(char c);
    int set_open_quote_mark(char c);
    int set_close_quote_mark(char c);
    int set_oid_subident_separator(char c);
    int set_attr_value_separator_IA5(unsigned char c);
    int set_quote_mark_IA5(unsigned char c);
    int set_open_quote_mark_IA5(unsigned char c);
    int set_close_quote_mark_IA5(unsigned char c);
    int set_oid_subident_separator_IA5(unsigned char c);

    // type=value (an unknown type in dotted decimal with "." between its
    // arcs; an opaque value has no text: ASN_CANT_CONVERT): the IA5 form chooses the value's code set (PrintableString,
    // else TeletexString, else UTF8String); the UTF-8, BMP and Universal
    // forms store a UTF8String, BMPString or UniversalString.
    int set_value_IA5(r_buffer_t& text);
    int set_value_UTF8(r_buffer_t& text);
    int set_value_BMP(r_buffer_t& text);
    int set_value_Univ(r_buffer_t& text);
    int get_value_IA5(buffer_t& out) const;
    int get_value_UTF8(buffer_t& out) const;
    int get_value_BMP(buffer_t& out) const;
    int get_value_Univ(buffer_t& out) const;

    int unquote_IA5(r_buffer_t& in, buffer_t& out) const;
    int unquote_UTF8(r_buffer_t& in, buffer_t& out) const;
    int unquote_BMP(r_buffer_t& in, buffer_t& out) const;
    int unquote_Univ(r_buffer_t& in, buffer_t& out) const;

    // Same type; PrintableString values compared ignoring case, opaque
    // values by their DER, others as Universal strings byte for byte.
    bool operator==(const asn_AVA& other) const;
    bool operator!=(const asn_AVA& other) const { return !(*this == other); }

    // Parses or writes in one of the forms (x500_form_t); a write escapes
    // the value so that also the given outer separators stay in it.
    int parse_form(r_buffer_t& text, int form);
    int write_form(buffer_t& out, int form, const unsigned char* outer, unsigned count) const;

    unsigned char attr_value_separator;
    unsigned char quote_mark;
    unsigned char open_quote_mark;
    unsigned char close_quote_mark;
    unsigned char oid_subident_separator;
    match_t match;
    asn_oid type;
    asn_attributeValue value;
};

// The IA5 character of a local (ASCII) character; false above 127.
bool asn_local_to_IA5(char c, unsigned char& out);

#endif
