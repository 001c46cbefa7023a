/*
 *   PrivateKeyUsagePeriod ::= SEQUENCE {
 *       notBefore [0] IMPLICIT GeneralizedTime OPTIONAL,
 *       notAfter  [1] IMPLICIT GeneralizedTime OPTIONAL }
 */
#ifndef PRIVATEKEYUSAGEPERIOD_H
#define PRIVATEKEYUSAGEPERIOD_H

#include "asn_generalizedtime.h"
#include "asn_implicit.h"
#include "asn_record.h"
#include "asn_sequence.h"

/* Gives the time span in which a private key may be used, apart from the certificate's own
   validity. */
class PrivateKeyUsagePeriod : public asn_sequence {
public:
    /* The tags are needed because both fields are optional times: without them a lone value could
       be either limit. */
    asn_implicit<asn_generalizedtime, 0> notBefore;
    asn_implicit<asn_generalizedtime, 1> notAfter;

    explicit PrivateKeyUsagePeriod(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("XPrvKeyUsPer");
        notBefore.set_optional(1);
        notAfter.set_optional(1);
        asn_register_members(*this, notBefore, notAfter);
    }
    ~PrivateKeyUsagePeriod() override {}
};

#endif
