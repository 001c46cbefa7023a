/*
 * One entry of a CRL's list of revoked certificates (RFC 5280):
 *   SEQUENCE {
 *       userCertificate    CertificateSerialNumber,
 *       revocationDate     Time,
 *       crlEntryExtensions Extensions OPTIONAL }
 * CRLs are public data: the record is never sensitive.
 */
#ifndef REVOKEDCERTIFICATE_H
#define REVOKEDCERTIFICATE_H

#include "asn_integer.h"
#include "asn_wexotime.h"
#include "x509_extensions.h"

class RevokedCertificate : public asn_sequence {
public:
    asn_integer userCertificate;
    WexoTime revocationDate;
    x509_Extensions crlEntryExtensions;

    explicit RevokedCertificate(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("RevokedCert");
        crlEntryExtensions.set_optional(1);
        asn_register_members(*this, userCertificate, revocationDate, crlEntryExtensions);
    }
    ~RevokedCertificate() override {}
};

#endif
