/*
 * Attributes ::= SET OF Attribute.  Used as the [0] IMPLICIT attributes of a
 * PKCS #10 request or a PKCS #8 key and the attributes of a CMS signer; in
 * those wrappers an empty set is present and written as an empty [n]
 * element (A0 00 for [0]).
 */
#ifndef ATTRIBUTES_H
#define ATTRIBUTES_H

#include "asn_sequence_of.h"
#include "attribute.h"

class Attributes : public asn_set_of<Attribute> {
public:
    explicit Attributes(security_t sec = ASN_ORDINARY) : asn_set_of<Attribute>(sec)
    {
        set_type_name("SETOF");
    }
    ~Attributes() override {}

    // On its own, an OPTIONAL set without elements is not written.
    int write(buffer_t& buffer) const override
    {
        if (is_optional() && get_child_count() == 0)
            return 0;
        return asn_object::write(buffer);
    }
};

#endif
