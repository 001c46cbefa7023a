/*
 * One entry of a CRL's list of revoked certificates (RFC 5280):
 *   SEQUENCE {
 *       userCertificate    CertificateSerialNumber,
 *       revocationDate     Time,
 *       crlEntryExtensions Extensions OPTIONAL }
 * CRLs are public data: the record is never sensitive.  Most entries carry
 * no extensions, so the list is made only when read or first used.
 */
#ifndef REVOKEDCERTIFICATE_H
#define REVOKEDCERTIFICATE_H

#include "asn_integer.h"
#include "asn_lazy.h"
#include "asn_wexotime.h"
#include "x509_extensions.h"

class RevokedCertificate : public asn_sequence {
public:
    asn_integer userCertificate;
    WexoTime revocationDate;
    asn_lazy<x509_Extensions> crlEntryExtensions{1};   // OPTIONAL

    explicit RevokedCertificate(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("RevokedCert");
        asn_register_members(*this, userCertificate, revocationDate, crlEntryExtensions);
    }
    ~RevokedCertificate() override {}
};

#endif
