/* DigestAlgorithmIdentifiers ::= SET OF AlgorithmIdentifier (PKCS #7). */
#ifndef DIGESTALGORITHMIDENTIFIERS_H
#define DIGESTALGORITHMIDENTIFIERS_H

#include "algorithmidentifier.h"
#include "asn_sequence_of.h"

/* A set with AlgorithmIdentifier elements. It adds no state of its own, only a type name, and
   passes the security level on to the base. */
class DigestAlgorithmIdentifiers : public asn_set_of<AlgorithmIdentifier> {
public:
    explicit DigestAlgorithmIdentifiers(security_t sec = ASN_ORDINARY)
        : asn_set_of<AlgorithmIdentifier>(sec)
    {
        set_type_name("SETOF");
    }
    ~DigestAlgorithmIdentifiers() override {}
};

#endif
