/*
 * What a key or request record holds:
 *   KeyRecordEntry ::= CHOICE {
 *       keyPair                   [0] EXPLICIT KeyPair,
 *       certificate               [1] EXPLICIT Certificate,
 *       certificateWithPrivateKey [2] EXPLICIT CertWithPrivKey }
 * A stored entry with any other tag fails to read with ASN_WRONG_TYPE.  The
 * alternatives are registered certificate first: a CHOICE read makes and
 * tries them in that order, and the key table's records, which hold a
 * certificate, then never build a key pair.  The tags tell the alternatives
 * apart, so the order changes nothing a read accepts or refuses.
 */
#ifndef TRVASNKEYRECORDENTRY_H
#define TRVASNKEYRECORDENTRY_H

#include "asn_choice.h"
#include "asn_explicit.h"
#include "asn_lazy.h"
#include "trvasncertificatewithprivatekey.h"
#include "trvasnkeypair.h"

class TRV_EXPORT TRVASNKeyRecordEntry : public asn_choice {
public:
    // Selection indexes (the order of registration, not the tag numbers).
    enum { CERTIFICATE = 0, CERTIFICATE_WITH_PRIVATE_KEY = 1, KEY_PAIR = 2 };

    asn_explicit<x509_certificate, 1> certificate;
    // Made when read or first used: most records hold a certificate alone,
    // and a CHOICE read tries these only after the certificate.
    asn_lazy<asn_explicit<TRVASNCertificateWithPrivateKey, 2> > certificateWithPrivateKey;
    asn_lazy<asn_explicit<TRVASNKeyPair, 0> > keyPair;

    explicit TRVASNKeyRecordEntry(security_t sec = ASN_ORDINARY) : asn_choice(sec)
    {
        set_type_name("KeyRecordEntry");
        asn_register_members(*this, certificate, certificateWithPrivateKey, keyPair);
    }
    ~TRVASNKeyRecordEntry() override;
};

#endif
