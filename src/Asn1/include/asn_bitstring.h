/*
 * asn_bitstring: BIT STRING, read in primitive or constructed form (definite
 * length), written primitive.
 * asn_namedbits: a BIT STRING of named bits, written in DER form with its
 * trailing zero bits removed.  Bit 0 is the most significant bit of the
 * first byte.
 */
#ifndef ASN_BITSTRING_H
#define ASN_BITSTRING_H

#include "asn_primitive.h"
#include "asn_smallbytes.h"

class asn_bitstring : public asn_primitive {
public:
    explicit asn_bitstring(security_t sec = ASN_ORDINARY);
    ~asn_bitstring() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void set_default_value(asn_object* value) override;
    void set_secure(security_t sec) override;

    int get_value(const unsigned char*& bytes, unsigned long& bits) const;
    int set_value(const unsigned char* bytes, unsigned long bits);
    int set_default_value(const unsigned char* bytes, unsigned long bits);

protected:
    int decode_segments(r_buffer_t& view, unsigned long length);
    void clear_unused_bits();

    asn_small_bytes m_bytes;
    unsigned char m_unused;   // 0 to 7
};

class asn_namedbits : public asn_bitstring {
public:
    explicit asn_namedbits(security_t sec = ASN_ORDINARY);
    ~asn_namedbits() override;

    int write(buffer_t& buffer) const override;

    int set_bit(unsigned long n, int on);
    int get_bit(unsigned long n, int& bit) const;

private:
    void trim() const;
};

#endif
