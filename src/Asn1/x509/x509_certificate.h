/*
 * An X.509 certificate (RFC 5280):
 *   Certificate ::= SEQUENCE {
 *       tbsCertificate     TBSCertificate,
 *       signatureAlgorithm AlgorithmIdentifier,
 *       signature          BIT STRING }
 * The signature covers the DER of tbsCertificate, which writing the decoded
 * values reproduces for a certificate that was DER-encoded.
 */
#ifndef X509_CERTIFICATE_H
#define X509_CERTIFICATE_H

#include "tbscertificate.h"

class x509_certificate : public asn_sequence {
public:
    TBSCertificate tbsCertificate;
    AlgorithmIdentifier signatureAlgorithm;
    asn_bitstring signature;

    explicit x509_certificate(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("X509Cert");
        asn_register_members(*this, tbsCertificate, signatureAlgorithm, signature);
    }
    ~x509_certificate() override {}
};

#endif
