/*
 *   IssuingDistributionPoint ::= SEQUENCE {
 *       distributionPoint     [0] EXPLICIT DistributionPointName OPTIONAL,
 *       onlyContainsUserCerts [1] IMPLICIT BOOLEAN DEFAULT FALSE,
 *       onlyContainsCACerts   [2] IMPLICIT BOOLEAN DEFAULT FALSE,
 *       onlySomeReasons       [3] IMPLICIT ReasonFlags OPTIONAL,
 *       indirectCRL           [4] IMPLICIT BOOLEAN DEFAULT FALSE }
 */
#ifndef ISSUINGDISTRIBUTIONPOINT_H
#define ISSUINGDISTRIBUTIONPOINT_H

#include "asn_boolean.h"
#include "asn_explicit.h"
#include "distributionpointname.h"
#include "reasonflags.h"

/* Describes which certificates and reasons a revocation list covers and where it is published.
   Every field is optional or has a default, so an empty sequence is a valid value that sets no
   limit on the list's scope. */
class IssuingDistributionPoint : public asn_sequence {
public:
    asn_explicit<DistributionPointName, 0> distributionPoint;
    asn_implicit<asn_boolean, 1> onlyContainsUserCerts;
    asn_implicit<asn_boolean, 2> onlyContainsCACerts;
    asn_implicit<ReasonFlags, 3> onlySomeReasons;
    asn_implicit<asn_boolean, 4> indirectCRL;

    explicit IssuingDistributionPoint(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("IssDistPt");
        distributionPoint.set_optional(1);
        /* The default is set through the arrow on the boolean inside the tag, whereas set_optional
           above acts on the tagged member itself. An absent flag then reads as false. */
        onlyContainsUserCerts->set_default_value(0);
        onlyContainsCACerts->set_default_value(0);
        onlySomeReasons.set_optional(1);
        indirectCRL->set_default_value(0);
        asn_register_members(*this, distributionPoint, onlyContainsUserCerts, onlyContainsCACerts,
                             onlySomeReasons, indirectCRL);
    }
    ~IssuingDistributionPoint() override {}
};

#endif
