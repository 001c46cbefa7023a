/*
 * Computes the SHA-1 digests of a certificate's signature, unsigned part, subject, public key
 * info, and issuer with serial number. The usual path finds these parts inside existing DER and
 * digests the bytes where they lie, taking the DER from the record's encoding if possible and
 * otherwise from a fresh encoding of the certificate. If the DER does not split as expected,
 * partByPart digests the decoded fields instead. Both paths have to give the same digests, or a
 * certificate would get different keys depending on the path taken.
 */
#include "filedbcertificatekeys.h"

#include "filedbdigest.h"
#include "issuerandserialnumber.h"
#include "trvasnutility.h"
#include "trvdbutility.h"
#include "trvkrydigestalgorithm.h"
#include "x509_certificate.h"

namespace {

// One DER element inside a bounded view: where it starts and ends, and
// where its contents start.
struct Element {
    // The pointers lead into the buffer that was parsed and own nothing, so that buffer must
    // outlive the element.
    const unsigned char* start = nullptr;
    const unsigned char* contents = nullptr;
    const unsigned char* end = nullptr;
    unsigned char tag = 0;

    r_buffer_t whole() const { return r_buffer_t(start, size()); }
    unsigned long size() const { return static_cast<unsigned long>(end - start); }
};

// The next element of [at, limit), as TRVASNUtility::getDERElementSize
// reads one; false when the bytes are not one.  Its tag is its first
// identifier octet.
bool next(const unsigned char*& at, const unsigned char* limit, Element& element)
{
    unsigned long header = 0, size = 0;
    // On failure at has not moved. Both header and size count from at, so size includes the
    // identifier and length octets.
    if (!TRVASNUtility::getDERElementSize(at, limit, header, size))
        return false;
    element.start = at;
    element.tag = at[0];
    element.contents = at + header;
    element.end = at + size;
    at = element.end;
    return true;
}

bool nextOf(const unsigned char*& at, const unsigned char* limit, unsigned char tag, Element& element)
{
    // An element with the wrong tag has already been stepped over when this answers false, so
    // callers give up instead of trying another tag at the same place.
    return next(at, limit, element) && element.tag == tag;
}

const unsigned char SEQUENCE = 0x30, INTEGER = 0x02, BIT_STRING = 0x03, VERSION = 0xA0;
const unsigned char CERTIFICATE_ENTRY = 0xA1, CERTIFICATE_WITH_KEY_ENTRY = 0xA2;

// The digest of the DER of SEQUENCE { issuer, serialNumber }, fed in
// pieces: its identifier and length octets, then the two elements.
TRVBuffer issuerAndSerialDigest(TRVKRYDigestAlgorithm& sha1, const Element& issuer, const Element& serial)
{
    const unsigned long length = issuer.size() + serial.size();
    // Room for the identifier, the first length octet and as many further octets as an unsigned
    // long can fill.
    unsigned char head[2 + sizeof length] = {SEQUENCE};
    unsigned size = 2;
    // DER wants the shortest length form. A length of 100 gives 30 64; a length of 300 is 0x012C,
    // needs two octets and gives 30 82 01 2C.
    if (length < 0x80) {
        head[1] = static_cast<unsigned char>(length);
    } else {
        unsigned count = 0;
        for (unsigned long rest = length; rest != 0; rest >>= 8)
            ++count;
        head[1] = static_cast<unsigned char>(0x80 | count);
        for (unsigned i = 0; i < count; ++i)
            head[2 + i] = static_cast<unsigned char>(length >> (8 * (count - 1 - i)));
        size += count;
    }
    // The digest object is shared with the caller and keeps state from here to digestDataFinal, so
    // nothing else may use it in between.
    sha1.digestDataInit();
    sha1.digestDataUpdate(r_buffer_t(head, size));
    sha1.digestDataUpdate(issuer.whole());
    sha1.digestDataUpdate(serial.whole());
    return sha1.digestDataFinal();
}

// SEQUENCE { recordID INTEGER, [1] certificate | [2] SEQUENCE {
// certificate, private key }, ... }; false for any other shape.
bool certificateInRecord(const TRVBuffer& recordDER, Element& certificate)
{
    const unsigned char* at = recordDER.getValue();
    Element record, id, entry, pair;
    if (!nextOf(at, at + recordDER.getLength(), SEQUENCE, record))
        return false;
    at = record.contents;
    if (!nextOf(at, record.end, INTEGER, id) || !next(at, record.end, entry))
        return false;
    // The tagged entry wraps a complete element, so its contents begin with the identifier of the
    // inner SEQUENCE.
    at = entry.contents;
    if (entry.tag == CERTIFICATE_ENTRY)
        return nextOf(at, entry.end, SEQUENCE, certificate) && at == entry.end;
    if (entry.tag != CERTIFICATE_WITH_KEY_ENTRY || !nextOf(at, entry.end, SEQUENCE, pair) || at != entry.end)
        return false;
    at = pair.contents;
    // Whatever follows the certificate in the pair, the private key included, is not looked at.
    return nextOf(at, pair.end, SEQUENCE, certificate);
}

}  // namespace

struct FileDBCertificateKeys::Parts {
    Element bits, tbs, subject, publicKey, issuer, serial;
};

FileDBCertificateKeys::FileDBCertificateKeys(const x509_certificate& certificate,
                                             const TRVKRYAlgorithmFactory* factory)
{
    // der has to stay alive until the digests are made, because parts only points into it.
    const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate);
    FileDBDigest digest(factory);
    Parts parts;
    if (partsOf(der.getValue(), der.getLength(), parts))
        *this = FileDBCertificateKeys(parts, digest);
    else
        partByPart(certificate, factory);
}

// The record's encoding holds the certificate's as it stands: digesting it
// there spares the insert a second encoding of the certificate.
FileDBCertificateKeys FileDBCertificateKeys::of(const x509_certificate& certificate, const TRVBuffer& recordDER,
                                                FileDBDigest& digest)
{
    Element found;
    Parts parts;
    if (certificateInRecord(recordDER, found) && partsOf(found.start, found.size(), parts))
        return FileDBCertificateKeys(parts, digest);
    return FileDBCertificateKeys(certificate, digest.factory());
}

// Each part is digested whole, with its identifier and length octets, and not just its contents.
FileDBCertificateKeys::FileDBCertificateKeys(const Parts& parts, FileDBDigest& digest)
    : signature(digest.sha1().digestData(parts.bits.whole())),
      unsignedCertificate(digest.sha1().digestData(parts.tbs.whole())),
      subjectName(digest.nameSHA1(parts.subject.whole())),
      subjectPublicKeyInfo(digest.sha1().digestData(parts.publicKey.whole())),
      issuerAndSerialNumber(issuerAndSerialDigest(digest.sha1(), parts.issuer, parts.serial))
{
}

// parts may be partly filled when this answers false, so it is usable only after true.
bool FileDBCertificateKeys::partsOf(const unsigned char* der, size_t length, Parts& parts)
{
    const unsigned char* at = der;
    Element whole, tbs, algorithm, bits;
    // Bytes after the certificate make it fail, since the digests stand for exactly one
    // certificate.
    if (!nextOf(at, at + length, SEQUENCE, whole) || at != der + length)
        return false;
    at = whole.contents;
    if (!nextOf(at, whole.end, SEQUENCE, tbs) || !nextOf(at, whole.end, SEQUENCE, algorithm) ||
        !nextOf(at, whole.end, BIT_STRING, bits) || at != whole.end)
        return false;
    Element part;
    Element& serial = parts.serial;
    at = tbs.contents;
    if (!next(at, tbs.end, part))
        return false;
    // The version is optional: a version 1 certificate leaves it out, and its first element is
    // already the serial number.
    if (part.tag == VERSION && !next(at, tbs.end, part))
        return false;
    serial = part;
    // The fields come in the fixed order serial number, signature algorithm, issuer, validity,
    // subject, public key info. The algorithm and the validity land in part only to be stepped
    // over, and anything after the public key info, such as extensions, is not examined.
    if (serial.tag != INTEGER || !nextOf(at, tbs.end, SEQUENCE, part) ||
        !nextOf(at, tbs.end, SEQUENCE, parts.issuer) || !nextOf(at, tbs.end, SEQUENCE, part) ||
        !nextOf(at, tbs.end, SEQUENCE, parts.subject) || !nextOf(at, tbs.end, SEQUENCE, parts.publicKey))
        return false;
    parts.bits = bits;
    parts.tbs = tbs;
    return true;
}

// Works from the decoded fields, so it does not depend on how the DER splits, at the price of a
// separate digest call on each object.
void FileDBCertificateKeys::partByPart(const x509_certificate& certificate, const TRVKRYAlgorithmFactory* factory)
{
    const TBSCertificate& tbs = certificate.tbsCertificate;
    signature = TRVDBUtility::getSHA1Digest(certificate.signature, factory);
    unsignedCertificate = TRVDBUtility::getSHA1Digest(tbs, factory);
    subjectName = TRVDBUtility::getSHA1Digest(tbs.subject, factory);
    subjectPublicKeyInfo = TRVDBUtility::getSHA1Digest(tbs.subjectPublicKeyInfo, factory);
    IssuerAndSerialNumber issuerAndSerial;
    // Builds the same pair of issuer and serial number that issuerAndSerialDigest feeds in pieces.
    TRVASNUtility::getIssuerAndSerialNumber(tbs.issuer, tbs.serialNumber, issuerAndSerial);
    issuerAndSerialNumber = TRVDBUtility::getSHA1Digest(issuerAndSerial, factory);
}
