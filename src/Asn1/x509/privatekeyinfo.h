/*
 * PKCS #8 PrivateKeyInfo:
 *   SEQUENCE {
 *       version             INTEGER (0),
 *       privateKeyAlgorithm AlgorithmIdentifier,
 *       privateKey          OCTET STRING,
 *       attributes          [0] IMPLICIT Attributes OPTIONAL }
 * Only the key bytes, and the record's cached DER that holds them, are
 * sensitive (when built with ASN_SENSITIVE).  A new structure carries an
 * empty attribute set (written A0 00); one read without the [0] element is
 * written again without it.
 */
#ifndef PRIVATEKEYINFO_H
#define PRIVATEKEYINFO_H

#include "algorithmidentifier.h"
#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_octetstring.h"
#include "attributes.h"

class PrivateKeyInfo : public asn_sequence {
public:
    asn_integer version;
    AlgorithmIdentifier privateKeyAlgorithm;
    asn_octetstring privateKey;
    asn_implicit<Attributes, 0> attributes;

    explicit PrivateKeyInfo(security_t sec = ASN_ORDINARY)
        : asn_sequence(ASN_ORDINARY), privateKey(sec)
    {
        set_type_name("SEQUENCE");
        // The record's cached DER holds the key bytes: it is wiped with them,
        // though the other members stay ordinary.
        set_cache_security(sec);
        attributes.set_optional(1);
        asn_register_members(*this, version, privateKeyAlgorithm, privateKey, attributes);
    }
    ~PrivateKeyInfo() override {}
};

#endif
