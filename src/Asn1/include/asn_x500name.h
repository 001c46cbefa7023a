/*
 * asn_x500name: Name ::= SEQUENCE OF RelativeDistinguishedName (X.501),
 * with its string form in four encodings under configurable syntax options.
 *
 * Presets: OSF  /C=US/O=Acme/CN=Jo Smith  (RDNs in SEQUENCE order, leading
 * separator, AVAs joined by ",") and RFC 1779  CN=Jo Smith;O=Acme;C=US
 * (last RDN first, AVAs joined by "+").  Values are escaped where they hold
 * separators, quote or escape marks, so every string written parses back to
 * the same name.
 *
 * Options set on a name reach the RDNs and AVAs it holds at that moment and
 * those its parser creates; decoding creates RDNs with their own defaults,
 * so set the syntax after decoding.
 */
#ifndef ASN_X500NAME_H
#define ASN_X500NAME_H

#include "asn_rdn.h"

class asn_x500name : public asn_sequence_of<asn_RDN> {
public:
    explicit asn_x500name(security_t sec = ASN_ORDINARY);
    ~asn_x500name() override;

    int set_syntax_OSF();
    int set_syntax_1779();
    int set_rdn_bigendian(int flag);
    int set_leading_rdn_separator(int flag);

    int set_rdn_separator(char c);
    int set_ava_separator(char c);
    int set_attr_value_separator(char c);
    int set_quote_mark(char c);
    int set_open_quote_mark(char c);
    int set_close_quote_mark(char c);
    int set_oid_subident_separator(char c);
    int set_rdn_separator_IA5(unsigned char c);
    int set_ava_separator_IA5(unsigned char c);
    int set_attr_value_separator_IA5(unsigned char c);
    int set_quote_mark_IA5(unsigned char c);
    int set_open_quote_mark_IA5(unsigned char c);
    int set_close_quote_mark_IA5(unsigned char c);
    int set_oid_subident_separator_IA5(unsigned char c);
    void propagate_syntax_options();

    // Replace the name by the one the text spells; on failure the name is
    // left without RDNs and the innermost failure is returned.
    int set_value_IA5(r_buffer_t& text);
    int set_value_UTF8(r_buffer_t& text);
    int set_value_BMP(r_buffer_t& text);
    int set_value_Univ(r_buffer_t& text);
    // Local (ASCII) text; characters above 127 become the replacement.
    int set_value_C(const char* text, char replacement);
    // Append the string form; on failure the output is left as it was.
    int get_value_IA5(buffer_t& out) const;
    int get_value_UTF8(buffer_t& out) const;
    int get_value_BMP(buffer_t& out) const;
    int get_value_Univ(buffer_t& out) const;

    int get_parent(asn_x500name& parent);

    bool operator==(const asn_x500name& other) const;
    bool operator!=(const asn_x500name& other) const { return !(*this == other); }

    unsigned char rdn_separator;
    unsigned char ava_separator;
    unsigned char attr_value_separator;
    unsigned char quote_mark;
    unsigned char open_quote_mark;
    unsigned char close_quote_mark;
    unsigned char oid_subident_separator;
    int rdn_bigendian;
    int leading_rdn_separator;

private:
    int parse_form(r_buffer_t& text, int form);
    int write_form(buffer_t& out, int form) const;
};

#endif
