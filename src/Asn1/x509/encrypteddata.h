/*
 * PKCS #7 EncryptedData:
 *   SEQUENCE { version INTEGER, encryptedContentInfo EncryptedContentInfo }
 * The content is already encrypted: the record is never sensitive.
 */
#ifndef ENCRYPTEDDATA_H
#define ENCRYPTEDDATA_H

#include "asn_integer.h"
#include "encryptedcontentinfo.h"

class EncryptedData : public asn_sequence {
public:
    asn_integer version;
    EncryptedContentInfo encryptedContentInfo;

    explicit EncryptedData(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("EncryptedData");
        asn_register_members(*this, version, encryptedContentInfo);
    }
    ~EncryptedData() override {}
};

#endif
