/*
 * The signed part of a CRL (RFC 5280):
 *   TBSCertList ::= SEQUENCE {
 *       version             Version OPTIONAL,   -- v2 (1) when present
 *       signature           AlgorithmIdentifier,
 *       issuer              Name,
 *       thisUpdate          Time,
 *       nextUpdate          Time OPTIONAL,
 *       revokedCertificates SEQUENCE OF ... OPTIONAL,
 *       crlExtensions       [0] EXPLICIT Extensions OPTIONAL }
 * After thisUpdate a time is nextUpdate and a SEQUENCE the entry list.
 */
#ifndef TBSCERTLIST_H
#define TBSCERTLIST_H

#include "algorithmidentifier.h"
#include "asn_explicit.h"
#include "asn_x500name.h"
#include "revokedcertificates.h"

class TBSCertList : public asn_sequence {
public:
    asn_integer version;
    AlgorithmIdentifier signature;
    asn_x500name issuer;
    WexoTime thisUpdate;
    WexoTime nextUpdate;
    RevokedCertificates revokedCertificates;
    asn_explicit<x509_Extensions, 0> crlExtensions;

    explicit TBSCertList(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("TBSCertList");
        version.set_optional(1);
        nextUpdate.set_optional(1);
        revokedCertificates.set_optional(1);
        crlExtensions.set_optional(1);
        asn_register_members(*this, version, signature, issuer, thisUpdate, nextUpdate,
                             revokedCertificates, crlExtensions);
    }
    ~TBSCertList() override {}
};

#endif
