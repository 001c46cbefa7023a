/*
 * What a key or request record holds:
 *   KeyRecordEntry ::= CHOICE {
 *       keyPair                   [0] EXPLICIT KeyPair,
 *       certificate               [1] EXPLICIT Certificate,
 *       certificateWithPrivateKey [2] EXPLICIT CertWithPrivKey }
 * The selection index is the tag number; a stored entry with any other tag
 * fails to read with ASN_WRONG_TYPE.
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
    enum { KEY_PAIR = 0, CERTIFICATE = 1, CERTIFICATE_WITH_PRIVATE_KEY = 2 };

    asn_explicit<TRVASNKeyPair, 0> keyPair;
    asn_explicit<x509_certificate, 1> certificate;
    // Made when read or first used: most records hold a certificate alone,
    // and a CHOICE read tries this alternative only after the certificate.
    asn_lazy<asn_explicit<TRVASNCertificateWithPrivateKey, 2> > certificateWithPrivateKey;

    explicit TRVASNKeyRecordEntry(security_t sec = ASN_ORDINARY) : asn_choice(sec)
    {
        set_type_name("KeyRecordEntry");
        asn_register_members(*this, keyPair, certificate, certificateWithPrivateKey);
    }
    ~TRVASNKeyRecordEntry() override;
};

#endif
