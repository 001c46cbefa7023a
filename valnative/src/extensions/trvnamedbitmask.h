/*
 * TRVNamedBitMask<Bits, Mask>: a BIT STRING of named bits that also reads
 * and writes as a mask, bit i of the string being mask bit i (bit 0 the most
 * significant bit of the first byte).  KeyUsage and ReasonFlags share it.
 */
#ifndef TRVNAMEDBITMASK_H
#define TRVNAMEDBITMASK_H

#include "asn_bitstring.h"

template <unsigned Bits, class Mask>
class TRVNamedBitMask : public asn_namedbits {
public:
    explicit TRVNamedBitMask(security_t sec) : asn_namedbits(sec) {}
    ~TRVNamedBitMask() override {}

    // Sets exactly the named bits of the mask; bits above the named ones
    // are ignored.  The first failing bit operation's code is the result.
    int set_value(Mask mask)
    {
        for (unsigned i = 0; i < Bits; ++i) {
            const int rc = set_bit(i, (mask >> i) & 1);
            if (rc != 0)
                return rc;
        }
        return 0;
    }

    int get_value(Mask& mask) const
    {
        Mask result = 0;
        for (unsigned i = 0; i < Bits; ++i) {
            int bit = 0;
            const int rc = get_bit(i, bit);
            if (rc != 0)
                return rc;
            if (bit)
                result = static_cast<Mask>(result | (1u << i));
        }
        mask = result;
        return 0;
    }

    using asn_bitstring::get_value;
    using asn_bitstring::set_value;
};

#endif
