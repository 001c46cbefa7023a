/*
 * PKCS #7 SignedData:
 *   SEQUENCE {
 *       version          INTEGER,
 *       digestAlgorithms DigestAlgorithmIdentifiers,
 *       contentInfo      ContentInfo,
 *       certificates     [0] IMPLICIT SEQUENCE OF Certificate OPTIONAL,
 *       crls             [1] IMPLICIT SET OF CertificateList OPTIONAL,
 *       signerInfos      SignerInfos }
 * A certificate chain delivered as PKCS #7 is the certificates of one of
 * these, carried in a TRVASNSignedDataContentInfo of type signedData.
 */
#ifndef TRVASNSIGNEDDATA_H
#define TRVASNSIGNEDDATA_H

#include "certificaterevocationlists.h"
#include "digestalgorithmidentifiers.h"
#include "trvasnsigneddatacontentinfo.h"
#include "trvasnsignerinfos.h"
#include "x509_certificates.h"

class TRV_EXPORT TRVASNSignedData : public asn_sequence {
public:
    asn_integer version;
    DigestAlgorithmIdentifiers digestAlgorithms;
    TRVASNSignedDataContentInfo contentInfo;
    asn_implicit<x509_certificates, 0> certificates;
    asn_implicit<CertificateRevocationLists, 1> crls;
    TRVASNSignerInfos signerInfos;

    explicit TRVASNSignedData(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SignedData");
        certificates.set_optional(1);
        crls.set_optional(1);
        asn_register_members(*this, version, digestAlgorithms, contentInfo, certificates, crls,
                             signerInfos);
    }
    ~TRVASNSignedData() override;
};

#endif
