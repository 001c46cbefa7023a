/*
 * PKCS #10 CertificationRequest:
 *   SEQUENCE {
 *       certificationRequestInfo CertificationRequestInfo,
 *       signatureAlgorithm       AlgorithmIdentifier,
 *       signature                BIT STRING }
 */
#ifndef CERTIFICATIONREQUEST_H
#define CERTIFICATIONREQUEST_H

#include "asn_bitstring.h"
#include "certificationrequestinfo.h"

class CertificationRequest : public asn_sequence {
public:
    CertificationRequestInfo certificationRequestInfo;
    AlgorithmIdentifier signatureAlgorithm;
    asn_bitstring signature;

    /* The security argument is unnamed and unused: the sequence base is built as ASN_ORDINARY
       whatever the caller passes. */
    explicit CertificationRequest(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SEQUENCE");
        /* The members are registered in the order of the PKCS #10 SEQUENCE, so keep this list in
           step with that order. */
        asn_register_members(*this, certificationRequestInfo, signatureAlgorithm, signature);
    }
    ~CertificationRequest() override {}
};

#endif
