/*
 * FileDBCertificateKeys: the index keys of a certificate, the SHA-1 digests
 * of the DER of its signature, its unsigned part, its subject, its subject
 * public key info and its issuer with serial number.  They come from one
 * encoding of the certificate: a part's DER inside the certificate is the
 * DER the part has alone, so each digest is taken over a slice of that one
 * encoding instead of encoding each part again.  An encoding whose shape
 * is not a certificate's gives the digests of the parts encoded one by one.
 */
#ifndef FILEDBCERTIFICATEKEYS_H
#define FILEDBCERTIFICATEKEYS_H

#include "trvbuffer.h"

#include <cstddef>

class FileDBDigest;
class TRVKRYAlgorithmFactory;
class x509_certificate;

class FileDBCertificateKeys {
public:
    FileDBCertificateKeys(const x509_certificate& certificate, const TRVKRYAlgorithmFactory* factory);
    // The same keys, digested inside the encoding of the key record that
    // holds the certificate when that is found there, with the digest's
    // kept SHA-1.
    static FileDBCertificateKeys of(const x509_certificate& certificate, const TRVBuffer& recordDER,
                                    FileDBDigest& digest);

    TRVBuffer signature;
    TRVBuffer unsignedCertificate;
    TRVBuffer subjectName;
    TRVBuffer subjectPublicKeyInfo;
    TRVBuffer issuerAndSerialNumber;

private:
    // The certificate's parts that are digested, as slices of its DER.
    struct Parts;
    // Each key made in place: no empty buffer made first and replaced.  The
    // subject's goes through the digest's kept name.
    FileDBCertificateKeys(const Parts& parts, FileDBDigest& digest);
    static bool partsOf(const unsigned char* der, size_t length, Parts& parts);
    void partByPart(const x509_certificate& certificate, const TRVKRYAlgorithmFactory* factory);
};

#endif
