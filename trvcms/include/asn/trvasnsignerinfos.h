/* SignerInfos ::= SET OF SignerInfo (PKCS #7). */
#ifndef TRVASNSIGNERINFOS_H
#define TRVASNSIGNERINFOS_H

#include "asn_sequence_of.h"
#include "trvasnsignerinfo.h"

/* Adds only a constructor, a type name and a destructor to the asn_set_of template, which supplies
   the element handling; TRVASNSignedData registers it as its last member. */
class TRV_EXPORT TRVASNSignerInfos : public asn_set_of<TRVASNSignerInfo> {
public:
    explicit TRVASNSignerInfos(security_t sec = ASN_ORDINARY) : asn_set_of<TRVASNSignerInfo>(sec)
    {
        set_type_name("SignerInfos");
    }
    ~TRVASNSignerInfos() override;
};

#endif
