/*
 * asn_sequence: SEQUENCE.  The registered children are read and written in
 * registration order; absent OPTIONAL children and children equal to their
 * DEFAULT are skipped.
 */
#ifndef ASN_SEQUENCE_H
#define ASN_SEQUENCE_H

#include "asn_composite.h"

class asn_sequence : public asn_composite {
public:
    explicit asn_sequence(security_t sec = ASN_ORDINARY);
    asn_sequence(int capacity, security_t sec);
    ~asn_sequence() override;

    int decode_value(r_buffer_t& view, unsigned long length) override;
    int encode_value(buffer_t& buffer) const override;
};

#endif
