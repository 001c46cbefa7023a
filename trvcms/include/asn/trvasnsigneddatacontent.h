/*
 * The content of a PKCS #7 signed data:
 *   CHOICE { ANY, EncryptedData }
 * The open type reads every element, so read content is always
 * alternative 0 (ANY), also when it holds an EncryptedData; alternative 1
 * is chosen only by select (1) when content is built.
 */
#ifndef TRVASNSIGNEDDATACONTENT_H
#define TRVASNSIGNEDDATACONTENT_H

#include "asn_any.h"
#include "asn_choice.h"
#include "encrypteddata.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNSignedDataContent : public asn_choice {
public:
    enum { ANY_CONTENT = 0, ENCRYPTED_DATA = 1 };

    asn_any anyContent;
    EncryptedData encryptedData;

    explicit TRVASNSignedDataContent(security_t = ASN_ORDINARY) : asn_choice(ASN_ORDINARY)
    {
        set_type_name("SigDataCont");
        asn_register_members(*this, anyContent, encryptedData);
    }
    ~TRVASNSignedDataContent() override;
};

#endif
