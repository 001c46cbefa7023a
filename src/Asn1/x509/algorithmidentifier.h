/*
 *   AlgorithmIdentifier ::= SEQUENCE {
 *       algorithm  OBJECT IDENTIFIER,
 *       parameters ANY DEFINED BY algorithm OPTIONAL }
 * NULL parameters (05 00) are kept as read; absent ones stay absent.
 */
#ifndef ALGORITHMIDENTIFIER_H
#define ALGORITHMIDENTIFIER_H

#include "asn_any.h"
#include "asn_oid.h"
#include "asn_record.h"
#include "asn_sequence.h"

class AlgorithmIdentifier : public asn_sequence {
public:
    asn_oid algorithm;
    asn_any parameters;

    explicit AlgorithmIdentifier(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("AlgIdent");
        parameters.set_optional(1);
        asn_register_members(*this, algorithm, parameters);
    }
    ~AlgorithmIdentifier() override {}
};

#endif
