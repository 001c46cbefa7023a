/*
 * The signed public key and challenge (Netscape SPKAC):
 *   SignedPublicKeyAndChallenge ::= SEQUENCE {
 *       publicKeyAndChallenge PublicKeyAndChallenge,
 *       signatureAlgorithm    AlgorithmIdentifier,
 *       signature             BIT STRING }
 */
#ifndef TRVASNSIGNEDPUBLICKEYANDCHALLENGE_H
#define TRVASNSIGNEDPUBLICKEYANDCHALLENGE_H

#include "asn_bitstring.h"
#include "trvasnpublickeyandchallenge.h"

class TRVASNSignedPublicKeyAndChallenge : public asn_sequence {
public:
    TRVASNPublicKeyAndChallenge publicKeyAndChallenge;
    AlgorithmIdentifier signatureAlgorithm;
    asn_bitstring signature;

    explicit TRVASNSignedPublicKeyAndChallenge(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("SPubKeyAndChal");
        asn_register_members(*this, publicKeyAndChallenge, signatureAlgorithm, signature);
    }
    ~TRVASNSignedPublicKeyAndChallenge() override;
};

#endif
