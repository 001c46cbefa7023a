/*
 *   DistributionPointName ::= CHOICE {
 *       fullName                [0] IMPLICIT GeneralNames,
 *       nameRelativeToCRLIssuer [1] IMPLICIT RelativeDistinguishedName }
 */
#ifndef DISTRIBUTIONPOINTNAME_H
#define DISTRIBUTIONPOINTNAME_H

#include "asn_choice.h"
#include "asn_implicit.h"
#include "asn_rdn.h"
#include "asn_record.h"
#include "generalnames.h"

/* Holds the name of a distribution point in one of two forms, either complete or as a single
   component relative to the list's issuer. */
class DistributionPointName : public asn_choice {
public:
    /* The numbers follow the registration order in the constructor and equal the context tags, so
       change them together. */
    enum { FULL_NAME = 0, NAME_RELATIVE_TO_CRL_ISSUER = 1 };

    asn_implicit<GeneralNames, 0> fullName;
    asn_implicit<asn_RDN, 1> nameRelativeToCRLIssuer;

    explicit DistributionPointName(security_t sec = ASN_ORDINARY) : asn_choice(sec)
    {
        set_type_name("DistPtName");
        asn_register_members(*this, fullName, nameRelativeToCRLIssuer);
    }
    ~DistributionPointName() override {}
};

#endif
