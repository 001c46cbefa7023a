/*
 * asn_octetstring: OCTET STRING, read in primitive or constructed form
 * (segments, definite or indefinite length), written primitive.  A zero byte
 * is kept after the value (not counted in its length) so that the character
 * string types built on it can hand the value out as a C string.  Short
 * values (a time's text, most names) are held in the object itself.
 */
#ifndef ASN_OCTETSTRING_H
#define ASN_OCTETSTRING_H

#include "asn_primitive.h"
#include "asn_smallbytes.h"

class asn_octetstring : public asn_primitive {
public:
    explicit asn_octetstring(security_t sec = ASN_ORDINARY);
    ~asn_octetstring() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void set_default_value(asn_object* value) override;
    void set_secure(security_t sec) override;

    int get_value(const unsigned char*& bytes, unsigned long& length) const;
    int set_value(const unsigned char* bytes, unsigned long length);
    int set_default_value(const unsigned char* bytes, unsigned long length);

protected:
    // The value as stored: present value, else the DEFAULT's; null if neither.
    const asn_small_bytes* value_buffer() const;
    // The value always ends in a zero: nothing left to do.
    void terminate() {}

    asn_small_bytes m_value;
};

#endif
