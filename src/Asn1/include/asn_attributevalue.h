/*
 * asn_attributeValue: the value of an attribute of a distinguished name.
 * A DirectoryString when the element is one of the strings it decodes, in
 * primitive form; any other element (a NumericString, the BIT STRING of
 * x500UniqueIdentifier, a segmented string, a value of an attribute type
 * with a syntax of its own) is kept opaque: its identifier and contents as
 * read, written back unchanged, with no character value.  A value set
 * through the string setters is a DirectoryString again.
 */
#ifndef ASN_ATTRIBUTEVALUE_H
#define ASN_ATTRIBUTEVALUE_H

#include "asn_directorystring.h"

class asn_attributeValue : public asn_directoryString {
public:
    explicit asn_attributeValue(security_t sec = ASN_ORDINARY);
    ~asn_attributeValue() override;

    // The value is whatever element follows the attribute type.
    bool check_type(unsigned long tag, int cls) const override;
    void set_tag(unsigned long tag) override;
    int decode_value(r_buffer_t& view, unsigned long length) override;
    int set_codeset(unsigned long codeset) override;
    int normalize() override;

    // Present and kept as read, not as a string.
    bool is_opaque() const;
};

#endif
