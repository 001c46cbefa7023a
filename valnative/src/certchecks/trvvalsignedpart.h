/*
 * The elements of a certificate or CRL as it was read: the signed part, the
 * signature algorithm and the signature (the elements of its outer
 * SEQUENCE), a certificate's names and subject public key info, a list's
 * issuer, found in the
 * contents octets that the outer element keeps from its read, so that
 * nothing is encoded again or copied (a value built rather than read is
 * encoded once for it).  Each view stays valid while the object is
 * unchanged.  An encoding that cannot be had or does not hold the element
 * whole raises TRVASNException with the runtime's code.
 */
#ifndef TRVVALSIGNEDPART_H
#define TRVVALSIGNEDPART_H

#include "asn_buffer.h"
#include "asn_object.h"

// Element index of the outer SEQUENCE: 0 the signed part, 1 the signature
// algorithm, 2 the signature.
r_buffer_t signedElement(const asn_object& signedObject, int index);
inline r_buffer_t signedPart(const asn_object& signedObject)
{
    return signedElement(signedObject, 0);
}
class CertificateList;
class asn_x500name;
class x509_certificate;
r_buffer_t publicKeyInfoBytes(const x509_certificate& certificate);

// The names as read; an empty view where they cannot be had (raising
// nothing).
r_buffer_t issuerBytes(const x509_certificate& certificate);
r_buffer_t subjectBytes(const x509_certificate& certificate);
r_buffer_t issuerBytes(const CertificateList& list);
// The signature algorithms as read, inside the signed part and after it;
// empty views where they cannot be had (raising nothing).
r_buffer_t innerAlgorithmBytes(const x509_certificate& certificate);
r_buffer_t outerAlgorithmBytes(const x509_certificate& certificate);
// Both views hold bytes, and the same ones.
bool sameRead(const r_buffer_t& a, const r_buffer_t& b);
// Equal names: the same bytes as read, or else equal values.
bool sameName(const asn_x500name& a, const r_buffer_t& aRead, const asn_x500name& b, const r_buffer_t& bRead);
// The element at the start of n bytes, whole (identifier, definite length
// and contents), and where its contents start; raises as signedPart.
r_buffer_t firstElement(const unsigned char* p, unsigned long n, unsigned long& header);

#endif
