/*
 *   DistributionPoint ::= SEQUENCE {
 *       distributionPoint [0] EXPLICIT DistributionPointName OPTIONAL,
 *       reasons           [1] IMPLICIT ReasonFlags OPTIONAL,
 *       cRLIssuer         [2] IMPLICIT GeneralNames OPTIONAL }
 */
#ifndef DISTRIBUTIONPOINT_H
#define DISTRIBUTIONPOINT_H

#include "asn_explicit.h"
#include "distributionpointname.h"
#include "reasonflags.h"

/* Describes one place to fetch a revocation list from, with the reasons it covers and the names of
   its issuer, all three optional. */
class DistributionPoint : public asn_sequence {
public:
    /* The tag is explicit because the name is a CHOICE, whose own tag must stay visible to tell
       the alternatives apart. */
    asn_explicit<DistributionPointName, 0> distributionPoint;
    asn_implicit<ReasonFlags, 1> reasons;
    asn_implicit<GeneralNames, 2> cRLIssuer;

    explicit DistributionPoint(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("DistPt");
        distributionPoint.set_optional(1);
        reasons.set_optional(1);
        cRLIssuer.set_optional(1);
        asn_register_members(*this, distributionPoint, reasons, cRLIssuer);
    }
    ~DistributionPoint() override {}
};

#endif
