/*
 * A certificate with its password-encrypted private key:
 *   CertWithPrivKey ::= SEQUENCE {
 *       certificate    Certificate,
 *       privateKeyInfo EncryptedPrivateKeyInfo }
 */
#ifndef TRVASNCERTIFICATEWITHPRIVATEKEY_H
#define TRVASNCERTIFICATEWITHPRIVATEKEY_H

#include "encryptedprivatekeyinfo.h"
#include "trvbase.h"
#include "x509_certificate.h"

/* Ties the two parts into one asn_sequence by registering them in its constructor; the
   registration order, certificate then key, is the element order. */
class TRV_EXPORT TRVASNCertificateWithPrivateKey : public asn_sequence {
public:
    x509_certificate certificate;
    EncryptedPrivateKeyInfo privateKeyInfo;

    explicit TRVASNCertificateWithPrivateKey(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        /* At 15 characters the name leaves no room for the suffix a tagging wrapper appends. */
        set_type_name("CertWithPrivKey");
        asn_register_members(*this, certificate, privateKeyInfo);
    }
    ~TRVASNCertificateWithPrivateKey() override;
};

#endif
