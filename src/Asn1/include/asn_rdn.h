/*
 * asn_RDN: RelativeDistinguishedName ::= SET OF AttributeValueAssertion,
 * with the syntax characters of its string form (AVAs joined by the AVA
 * separator).  The AVAs are written in the order they were added or decoded.
 */
#ifndef ASN_RDN_H
#define ASN_RDN_H

#include "asn_ava.h"
#include "asn_sequence_of.h"

class asn_RDN : public asn_set_of<asn_AVA> {
public:
    explicit asn_RDN(security_t sec = ASN_ORDINARY);
    ~asn_RDN() override;

    // Each setter reaches the AVAs the RDN holds now.
    int set_ava_separator(char c);
    int set_attr_value_separator(char c);
    int set_quote_mark(char c);
    int set_open_quote_mark(char c);
    int set_close_quote_mark(char c);
    int set_oid_subident_separator(char c);
    int set_ava_separator_IA5(unsigned char c);
    int set_attr_value_separator_IA5(unsigned char c);
    int set_quote_mark_IA5(unsigned char c);
    int set_open_quote_mark_IA5(unsigned char c);
    int set_close_quote_mark_IA5(unsigned char c);
    int set_oid_subident_separator_IA5(unsigned char c);
    void propagate_syntax_options();

    int set_value_IA5(r_buffer_t& text);
    int set_value_UTF8(r_buffer_t& text);
    int set_value_BMP(r_buffer_t& text);
    int set_value_Univ(r_buffer_t& text);
    int get_value_IA5(buffer_t& out) const;
    int get_value_UTF8(buffer_t& out) const;
    int get_value_BMP(buffer_t& out) const;
    int get_value_Univ(buffer_t& out) const;

    bool operator==(const asn_RDN& other) const;
    bool operator!=(const asn_RDN& other) const { return !(*this == other); }

    int parse_form(r_buffer_t& text, int form);
    int write_form(buffer_t& out, int form, const unsigned char* outer, unsigned count) const;

    unsigned char ava_separator;
    unsigned char attr_value_separator;
    unsigned char quote_mark;
    unsigned char open_quote_mark;
    unsigned char close_quote_mark;
    unsigned char oid_subident_separator;
};

#endif
