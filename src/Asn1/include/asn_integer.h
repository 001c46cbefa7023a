/*
 * asn_integer: INTEGER.  The contents octets are kept exactly as decoded or
 * given; the 32-bit value is read from them when asked for.  A typed
 * DEFAULT of up to four contents octets is kept in place.
 */
#ifndef ASN_INTEGER_H
#define ASN_INTEGER_H

#include "asn_primitive.h"
#include "asn_smallbytes.h"

#include <cstdint>

class asn_integer : public asn_primitive {
public:
    explicit asn_integer(security_t sec = ASN_ORDINARY);
    ~asn_integer() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void set_default_value(asn_object* value) override;
    asn_object* get_default_value() const override;
    int is_default_value() const override;
    void set_secure(security_t sec) override;

    // ASN_VALUE_OVERFLOW when the contents do not fit 32 bits.
    int get_value(long& value) const;
    int get_value(const unsigned char*& bytes, unsigned long& length) const;
    // A value outside the 32-bit range is refused with ASN_VALUE_OVERFLOW.
    int set_value(long value);
    int set_value(const unsigned char* bytes, unsigned long length);
    int set_default_value(long value);
    int set_default_value(int value) { return set_default_value(static_cast<long>(value)); }
    int set_default_value(const unsigned char* bytes, unsigned long length);

private:
    static const unsigned long kDefaultInPlace = 4;

    // The contents octets answering get_value: this value's, the DEFAULT's
    // or none (false).
    bool source(const unsigned char*& bytes, unsigned long& length) const;

    asn_small_bytes m_contents;
    // The DEFAULT's contents octets while default_in_place().
    unsigned char m_default[kDefaultInPlace];
    unsigned char m_default_length;
};

#endif
