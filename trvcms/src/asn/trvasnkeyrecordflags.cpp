/*
 * Converts between a long mask and an ASN.1 bit string, mask bit n being named bit n.
 */
#include "trvasnkeyrecordflags.h"

namespace {

// The flags occupy named bits 0 to 6.
const unsigned long kFlagBits = 7;

}  // namespace

TRVASNKeyRecordFlags::~TRVASNKeyRecordFlags() {}

int TRVASNKeyRecordFlags::set_value(long flags)
{
    // Starting from a single zero bit drops flags set earlier.
    static const unsigned char zero = 0;
    int rc = asn_bitstring::set_value(&zero, 1);
    for (unsigned long n = 0; rc == 0 && n < kFlagBits; ++n) {
        // Higher mask bits are ignored: 0x85 stores bits 0 and 2.
        if (flags & (1L << n))
            rc = set_bit(n, 1);
    }
    return rc;
}

int TRVASNKeyRecordFlags::get_value(long& flags) const
{
    flags = 0;
    for (unsigned long n = 0; n < kFlagBits; ++n) {
        int bit = 0;
        const int rc = get_bit(n, bit);
        if (rc != 0)
            return rc;
        if (bit)
            flags |= 1L << n;
    }
    return 0;
}
