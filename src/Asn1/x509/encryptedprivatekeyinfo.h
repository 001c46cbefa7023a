/*
 * PKCS #8 EncryptedPrivateKeyInfo:
 *   SEQUENCE { encryptionAlgorithm AlgorithmIdentifier, encryptedData OCTET STRING }
 * The data is already encrypted: the record is never sensitive.
 */
#ifndef ENCRYPTEDPRIVATEKEYINFO_H
#define ENCRYPTEDPRIVATEKEYINFO_H

#include "algorithmidentifier.h"
#include "asn_octetstring.h"

class EncryptedPrivateKeyInfo : public asn_sequence {
public:
    AlgorithmIdentifier encryptionAlgorithm;
    asn_octetstring encryptedData;

    explicit EncryptedPrivateKeyInfo(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SEQUENCE");
        asn_register_members(*this, encryptionAlgorithm, encryptedData);
    }
    ~EncryptedPrivateKeyInfo() override {}
};

#endif
