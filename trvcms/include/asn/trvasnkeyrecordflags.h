/*
 * The flags of a key-database record as a named BIT STRING: flag value 2^n
 * is named bit n (bit 0 is the most significant bit of the first byte), for
 * n = 0 to 6.  Bit 0 marks a trusted certificate (a trust point), bit 1 the
 * database's default key; the other five are carried, not interpreted.
 * Written in DER with trailing zero bits removed: flags 0 is 03 01 00,
 * flags 1 is 03 02 07 80.
 */
#ifndef TRVASNKEYRECORDFLAGS_H
#define TRVASNKEYRECORDFLAGS_H

#include "asn_bitstring.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNKeyRecordFlags : public asn_namedbits {
public:
    static constexpr long TRUSTED = 1;
    static constexpr long DEFAULT_KEY = 2;

    explicit TRVASNKeyRecordFlags(security_t sec = ASN_ORDINARY) : asn_namedbits(sec)
    {
        set_type_name("KeyRecordFlags");
    }
    ~TRVASNKeyRecordFlags() override;

    // Replaces the value by the seven low flag bits (higher bits are
    // ignored); stops at the first failing step and returns its code.
    virtual int set_value(long flags);
    // The seven flag bits; on failure flags keeps the bits found so far.
    virtual int get_value(long& flags) const;

    using asn_bitstring::get_value;
    using asn_bitstring::set_value;
};

#endif
