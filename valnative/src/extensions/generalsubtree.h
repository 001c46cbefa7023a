/*
 *   GeneralSubtree ::= SEQUENCE {
 *       base    GeneralName,
 *       minimum [0] IMPLICIT BaseDistance DEFAULT 0,
 *       maximum [1] IMPLICIT BaseDistance OPTIONAL }
 *   BaseDistance ::= INTEGER (0..MAX)
 */
#ifndef GENERALSUBTREE_H
#define GENERALSUBTREE_H

#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_record.h"
#include "generalname.h"

class GeneralSubtree : public asn_sequence {
public:
    GeneralName base;
    asn_implicit<asn_integer, 0> minimum;
    asn_implicit<asn_integer, 1> maximum;

    explicit GeneralSubtree(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("GenSubtree");
        minimum->set_default_value(0);
        maximum.set_optional(1);
        asn_register_members(*this, base, minimum, maximum);
    }
    ~GeneralSubtree() override {}
};

#endif
