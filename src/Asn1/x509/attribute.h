/*
 * A PKCS attribute (PKCS #9, X.501):
 *   Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }
 * The SET OF values is kept whole as one open-type element.
 */
#ifndef ATTRIBUTE_H
#define ATTRIBUTE_H

#include "asn_any.h"
#include "asn_oid.h"
#include "asn_record.h"
#include "asn_sequence.h"

class Attribute : public asn_sequence {
public:
    asn_oid type;
    asn_any values;

    explicit Attribute(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("SEQUENCE");
        asn_register_members(*this, type, values);
    }
    ~Attribute() override {}
};

#endif
