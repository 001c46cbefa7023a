/*
 * The DigestInfo of PKCS #1 v1.5 (RFC 8017, 9.2), what an RSA signature
 * signs when the token cannot hash and sign in one mechanism:
 *   DigestInfo ::= SEQUENCE {
 *       digestAlgorithm AlgorithmIdentifier,   -- parameters NULL
 *       digest          OCTET STRING }
 */
#ifndef DIGESTINFO_H
#define DIGESTINFO_H

#include "algorithmidentifier.h"
#include "asn_octetstring.h"
#include "asn_record.h"
#include "trvbuffer.h"

class DigestInfo : public asn_sequence {
public:
    AlgorithmIdentifier digestAlgorithm;
    asn_octetstring digest;

    DigestInfo();
    ~DigestInfo() override;

    // The DER of the DigestInfo of a digest made by the algorithm of the
    // OID's arcs; ASN.1 runtime failures raise TRVASNException.
    static TRVBuffer encode(const unsigned long* arcs, unsigned int count, const TRVBuffer& digestValue);
};

#endif
