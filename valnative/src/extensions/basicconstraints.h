/*
 *   BasicConstraints ::= SEQUENCE {
 *       cA                BOOLEAN DEFAULT FALSE,
 *       pathLenConstraint INTEGER (0..MAX) OPTIONAL }
 */
#ifndef BASICCONSTRAINTS_H
#define BASICCONSTRAINTS_H

#include "asn_boolean.h"
#include "asn_integer.h"
#include "asn_record.h"
#include "asn_sequence.h"

/* Lays out the value of the basic constraints extension, with a CA flag and an optional path
   length. */
class BasicConstraints : public asn_sequence {
public:
    asn_boolean cA;
    asn_integer pathLenConstraint;

    explicit BasicConstraints(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("BasCnstrnts");
        /* DER leaves out a field that equals its default, so an empty sequence reads as cA false. */
        cA.set_default_value(0);
        pathLenConstraint.set_optional(1);
        asn_register_members(*this, cA, pathLenConstraint);
    }
    ~BasicConstraints() override {}
};

#endif
