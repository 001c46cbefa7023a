/*
 * The signed part of an X.509 certificate (RFC 5280):
 *   TBSCertificate ::= SEQUENCE {
 *       version              [0] EXPLICIT Version DEFAULT v1,
 *       serialNumber         INTEGER,
 *       signature            AlgorithmIdentifier,
 *       issuer               Name,
 *       validity             Validity,
 *       subject              Name,
 *       subjectPublicKeyInfo SubjectPublicKeyInfo,
 *       issuerUniqueID       [1] IMPLICIT BIT STRING OPTIONAL,
 *       subjectUniqueID      [2] IMPLICIT BIT STRING OPTIONAL,
 *       extensions           [3] EXPLICIT Extensions OPTIONAL }
 */
#ifndef TBSCERTIFICATE_H
#define TBSCERTIFICATE_H

#include "algorithmidentifier.h"
#include "asn_bitstring.h"
#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_x500name.h"
#include "subjectpublickeyinfo.h"
#include "validity.h"
#include "version.h"
#include "x509_extensions.h"

class TBSCertificate : public asn_sequence {
public:
    Version version;
    asn_integer serialNumber;
    AlgorithmIdentifier signature;
    asn_x500name issuer;
    Validity validity;
    asn_x500name subject;
    SubjectPublicKeyInfo subjectPublicKeyInfo;
    asn_implicit<asn_bitstring, 1> issuerUniqueID;
    asn_implicit<asn_bitstring, 2> subjectUniqueID;
    asn_explicit<x509_Extensions, 3> extensions;

    explicit TBSCertificate(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("TBSCert");
        issuerUniqueID.set_optional(1);
        subjectUniqueID.set_optional(1);
        extensions.set_optional(1);
        asn_register_members(*this, version, serialNumber, signature, issuer, validity, subject,
                             subjectPublicKeyInfo, issuerUniqueID, subjectUniqueID, extensions);
    }
    ~TBSCertificate() override {}
};

#endif
