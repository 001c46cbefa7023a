/*
 * The revoked certificates of a CRL: SEQUENCE OF RevokedCertificate.  The
 * list owns its entries.
 */
#ifndef REVOKEDCERTIFICATES_H
#define REVOKEDCERTIFICATES_H

#include "asn_sequence_of.h"
#include "revokedcertificate.h"

class RevokedCertificates : public asn_sequence_of<RevokedCertificate> {
public:
    explicit RevokedCertificates(security_t sec = ASN_ORDINARY)
        : asn_sequence_of<RevokedCertificate>(sec)
    {
        set_type_name("RevokedCerts");
    }
    ~RevokedCertificates() override {}
};

#endif
