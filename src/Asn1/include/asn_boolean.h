/*
 * asn_boolean: BOOLEAN.  Any non-zero contents byte reads as true; true is
 * always written as 0xFF (DER).  A typed DEFAULT is kept in place.
 */
#ifndef ASN_BOOLEAN_H
#define ASN_BOOLEAN_H

#include "asn_primitive.h"

class asn_boolean : public asn_primitive {
public:
    explicit asn_boolean(security_t sec = ASN_ORDINARY);
    ~asn_boolean() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    void set_default_value(asn_object* value) override;
    asn_object* get_default_value() const override;
    int is_default_value() const override;

    int get_value(int& value) const;
    int set_value(int value);
    int set_default_value(int value);

private:
    int m_value;
    int m_default;   // the DEFAULT while default_in_place()
};

#endif
