/*
 * PKCS #7 ContentInfo as the signed data carries it:
 *   SEQUENCE { contentType OBJECT IDENTIFIER, content [0] EXPLICIT ANY OPTIONAL }
 * A PKCS #7 message is one of these whose type is signedData
 * (TRVASNOID::VALUE_PKCS7SignedDataID) and whose content holds the DER of a
 * TRVASNSignedData.
 */
#ifndef TRVASNSIGNEDDATACONTENTINFO_H
#define TRVASNSIGNEDDATACONTENTINFO_H

#include "asn_explicit.h"
#include "asn_oid.h"
#include "trvasnsigneddatacontent.h"

class TRV_EXPORT TRVASNSignedDataContentInfo : public asn_sequence {
public:
    asn_oid contentType;
    asn_explicit<TRVASNSignedDataContent, 0> content;

    explicit TRVASNSignedDataContentInfo(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SigDataCntIn");
        content.set_optional(1);
        asn_register_members(*this, contentType, content);
    }
    ~TRVASNSignedDataContentInfo() override;
};

#endif
