/*
 * Finds single elements of a certificate or CRL by walking its cached DER, and returns views into
 * those bytes. firstElement parses one header, element steps from sibling to sibling, and
 * signedField uses both inside the signed part. The name and algorithm accessors turn a failure
 * into an empty view, while publicKeyInfoBytes lets it through. sameRead relies on this, as an
 * empty view matches nothing.
 */
#include "trvvalsignedpart.h"

#include "trvvalcheck.h"
#include "trvasnexception.h"
#include "asn_x500name.h"
#include "certificatelist.h"
#include "x509_certificate.h"

#include <algorithm>

namespace {

const char kSource[] = "valnative/src/trvvalsignedpart";

const TRVValCheck check(kSource);

}  // namespace

// The bounds are tested by subtracting from n, so a huge coded length cannot wrap a sum. For 30 82
// 01 0A the count is 2, the length 0x010A = 266 and the header 4, so the view spans 270 bytes.
r_buffer_t firstElement(const unsigned char* p, unsigned long n, unsigned long& header)
{
    if (n < 2)
        check(ASN_INVALID_ENCODING, __LINE__);
    header = 2;
    unsigned long length = p[1];
    if (length & 0x80) {
        const unsigned long count = length & 0x7F;
        // A count of 0 is the indefinite form, which DER forbids; four octets are the most that 32
        // bits hold.
        if (count == 0 || count > 4 || n - 2 < count)
            check(ASN_INVALID_ENCODING, __LINE__);
        length = 0;
        for (unsigned long i = 0; i < count; ++i)
            length = length << 8 | p[2 + i];
        header += count;
    }
    if (n - header < length)
        check(ASN_INVALID_ENCODING, __LINE__);
    return r_buffer_t(p, header + length);
}

namespace {

// The index-th element of the contents octets in bytes.
r_buffer_t element(const unsigned char* p, unsigned long n, int index)
{
    unsigned long header = 0;
    r_buffer_t e = firstElement(p, n, header);
    for (; index > 0; --index) {
        const unsigned long used = static_cast<unsigned long>(e.data - p) + e.length;
        // What is left is counted from p; once nothing remains, firstElement raises.
        e = firstElement(e.data + e.length, n - used, header);
    }
    return e;
}

}  // namespace

r_buffer_t signedElement(const asn_object& signedObject, int index)
{
    check(signedObject.get_encoding(), __LINE__);
    const buffer_t& contents = signedObject.get_cached_encoding();
    return element(contents.data, contents.length, index);
}

namespace {

// The index-th field of the signed part; an optional leading field of the
// given identifier counts when present.
r_buffer_t signedField(const asn_object& signedObject, unsigned char optional, int index)
{
    const r_buffer_t tbs = signedPart(signedObject);
    unsigned long header = 0;
    firstElement(tbs.data, tbs.length, header);
    const unsigned char* contents = tbs.data + header;
    const unsigned long n = tbs.length - header;
    // Callers number the fields as if the optional one were absent. With a leading A0 the issuer's
    // index 2 becomes 3; without it 2 stands. Testing n first keeps an empty signed part from
    // being read.
    return element(contents, n, n > 0 && contents[0] == optional ? index + 1 : index);
}

template <class Signed>
r_buffer_t fieldOrNothing(const Signed& signedObject, unsigned char optional, int index)
{
    try {
        return signedField(signedObject, optional, index);
    } catch (const TRVException&) {
        return r_buffer_t();
    }
}

// TBSCertificate: [0] version OPTIONAL, serialNumber, signature, issuer,
// validity, subject, subjectPublicKeyInfo, ...; TBSCertList: version
// INTEGER OPTIONAL, signature, issuer, ...
const unsigned char kVersionTag = 0xA0;
const unsigned char kListVersionTag = 0x02;

}  // namespace

r_buffer_t publicKeyInfoBytes(const x509_certificate& certificate)
{
    return signedField(certificate, kVersionTag, 5);
}

r_buffer_t issuerBytes(const x509_certificate& certificate)
{
    return fieldOrNothing(certificate, kVersionTag, 2);
}

r_buffer_t subjectBytes(const x509_certificate& certificate)
{
    return fieldOrNothing(certificate, kVersionTag, 4);
}

r_buffer_t issuerBytes(const CertificateList& list)
{
    return fieldOrNothing(list, kListVersionTag, 1);
}

r_buffer_t innerAlgorithmBytes(const x509_certificate& certificate)
{
    return fieldOrNothing(certificate, kVersionTag, 1);
}

r_buffer_t outerAlgorithmBytes(const x509_certificate& certificate)
{
    try {
        return signedElement(certificate, 1);
    } catch (const TRVException&) {
        return r_buffer_t();
    }
}

bool sameRead(const r_buffer_t& a, const r_buffer_t& b)
{
    // Two empty views are unequal, since each may stand for a failed read.
    return a.length != 0 && a.length == b.length && std::equal(a.data, a.data + a.length, b.data);
}

bool sameName(const asn_x500name& a, const r_buffer_t& aRead, const asn_x500name& b, const r_buffer_t& bRead)
{
    // Differing bytes do not settle it, as equal names can be encoded differently; the values
    // decide then.
    return sameRead(aRead, bRead) || a == b;
}
