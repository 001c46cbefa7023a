/*
 *   NameConstraints ::= SEQUENCE {
 *       permittedSubtrees [0] IMPLICIT GeneralSubtrees OPTIONAL,
 *       excludedSubtrees  [1] IMPLICIT GeneralSubtrees OPTIONAL }
 */
#ifndef NAMECONSTRAINTS_H
#define NAMECONSTRAINTS_H

#include "generalsubtrees.h"

/* Holds the name subtrees that a CA certificate permits and excludes for the certificates below
   it. */
class NameConstraints : public asn_sequence {
public:
    asn_implicit<GeneralSubtrees, 0> permittedSubtrees;
    asn_implicit<GeneralSubtrees, 1> excludedSubtrees;

    explicit NameConstraints(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("NameCnstrnts");
        /* An absent list differs from one that names subtrees: it adds no constraint of its kind,
           so both fields may be missing. */
        permittedSubtrees.set_optional(1);
        excludedSubtrees.set_optional(1);
        asn_register_members(*this, permittedSubtrees, excludedSubtrees);
    }
    ~NameConstraints() override {}
};

#endif
