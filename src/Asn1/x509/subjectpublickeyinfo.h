/*
 *   SubjectPublicKeyInfo ::= SEQUENCE {
 *       algorithm        AlgorithmIdentifier,
 *       subjectPublicKey BIT STRING }
 */
#ifndef SUBJECTPUBLICKEYINFO_H
#define SUBJECTPUBLICKEYINFO_H

#include "algorithmidentifier.h"
#include "asn_bitstring.h"

class SubjectPublicKeyInfo : public asn_sequence {
public:
    AlgorithmIdentifier algorithm;
    asn_bitstring subjectPublicKey;

    /* The security level reaches only the sequence base; both members are default-constructed. */
    explicit SubjectPublicKeyInfo(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("SubPubKeyInfo");
        /* The registration order is that of the SEQUENCE, with the algorithm ahead of the key
           bits. */
        asn_register_members(*this, algorithm, subjectPublicKey);
    }
    ~SubjectPublicKeyInfo() override {}
};

#endif
