/*
 * The certificates of a PKCS #7 signed data, kept in the order of the
 * input (a chain as delivered):  SEQUENCE OF Certificate
 */
#ifndef X509_CERTIFICATES_H
#define X509_CERTIFICATES_H

#include "asn_sequence_of.h"
#include "x509_certificate.h"

class x509_certificates : public asn_sequence_of<x509_certificate> {
public:
    explicit x509_certificates(security_t sec = ASN_ORDINARY) : asn_sequence_of<x509_certificate>(sec)
    {
        set_type_name("SEQUENCEOF");
    }
    ~x509_certificates() override {}
};

#endif
