/*
 * A pending certificate request with its key, the entry of a request
 * record:
 *   KeyPair ::= SEQUENCE {
 *       certificationRequest CertificationRequest,      -- PKCS #10
 *       privateKeyInfo       EncryptedPrivateKeyInfo }  -- PKCS #8
 */
#ifndef TRVASNKEYPAIR_H
#define TRVASNKEYPAIR_H

#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNKeyPair : public asn_sequence {
public:
    CertificationRequest certificationRequest;
    EncryptedPrivateKeyInfo privateKeyInfo;

    explicit TRVASNKeyPair(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("KeyPair");
        asn_register_members(*this, certificationRequest, privateKeyInfo);
    }
    ~TRVASNKeyPair() override;
};

#endif
