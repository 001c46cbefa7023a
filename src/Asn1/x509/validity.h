/*
 *   Validity ::= SEQUENCE { notBefore Time, notAfter Time }
 * Dates before 2050 are written as UTCTime, later ones as GeneralizedTime.
 */
#ifndef VALIDITY_H
#define VALIDITY_H

#include "asn_record.h"
#include "asn_sequence.h"
#include "asn_wexotime.h"

class Validity : public asn_sequence {
public:
    WexoTime notBefore;
    WexoTime notAfter;

    explicit Validity(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("Validity");
        asn_register_members(*this, notBefore, notAfter);
    }
    ~Validity() override {}
};

#endif
