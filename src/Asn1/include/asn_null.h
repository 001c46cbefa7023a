/*
 * asn_null: NULL, always present (written 05 00 even when OPTIONAL).
 * asn_nothing: a placeholder component that reads and writes nothing.
 */
#ifndef ASN_NULL_H
#define ASN_NULL_H

#include "asn_primitive.h"

/* Two primitives without a value: asn_null supplies only contents and presence steps, leaving
   identifier and length to the inherited read and write, while asn_nothing replaces those two as
   well. */
class asn_null : public asn_primitive {
public:
    explicit asn_null(security_t sec = ASN_ORDINARY);
    ~asn_null() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    int is_valid(int deep = 0) const override;
    int is_present() const override;
};

class asn_nothing : public asn_primitive {
public:
    explicit asn_nothing(security_t sec = ASN_ORDINARY);
    ~asn_nothing() override;

    /* Pure virtual in asn_object, like encode_value, so both must exist for the class to be
       instantiated. */
    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
    int is_valid(int deep = 0) const override;
    int is_present() const override;
    /* Overrides the whole element read because a placeholder has no identifier or length to
       consume. */
    int read(r_buffer_t& view) override;
    int write(buffer_t& buffer) const override;
};

#endif
