/*
 * The public key and challenge of browser key generation (Netscape SPKAC):
 *   PublicKeyAndChallenge ::= SEQUENCE {
 *       spki      SubjectPublicKeyInfo,
 *       challenge IA5String }
 */
#ifndef TRVASNPUBLICKEYANDCHALLENGE_H
#define TRVASNPUBLICKEYANDCHALLENGE_H

#include "asn_strings.h"
#include "subjectpublickeyinfo.h"

class TRVASNPublicKeyAndChallenge : public asn_sequence {
public:
    SubjectPublicKeyInfo spki;
    asn_ia5String challenge;

    explicit TRVASNPublicKeyAndChallenge(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("PubKeyAndChal");
        asn_register_members(*this, spki, challenge);
    }
    ~TRVASNPublicKeyAndChallenge() override;
};

#endif
