/*
 * A certificate revocation list (RFC 5280):
 *   CertificateList ::= SEQUENCE {
 *       tbsCertList        TBSCertList,
 *       signatureAlgorithm AlgorithmIdentifier,
 *       signature          BIT STRING }
 */
#ifndef CERTIFICATELIST_H
#define CERTIFICATELIST_H

#include "asn_bitstring.h"
#include "tbscertlist.h"

class CertificateList : public asn_sequence {
public:
    TBSCertList tbsCertList;
    AlgorithmIdentifier signatureAlgorithm;
    asn_bitstring signature;

    explicit CertificateList(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("CertList");
        asn_register_members(*this, tbsCertList, signatureAlgorithm, signature);
    }
    ~CertificateList() override {}
};

#endif
