/*
 * TRVSubjectPublicKeyInfo: an X.509 SubjectPublicKeyInfo together with the
 * RSA key (PKCS #1 RSAPublicKey) inside its BIT STRING, the form in which a
 * token keeps a public key: its modulus and public exponent.
 *
 * The setters change only the RSA key; getDER puts it into the BIT STRING
 * before it encodes the whole.  Construction from a SubjectPublicKeyInfo
 * decodes the BIT STRING into the RSA key.  Every ASN.1 runtime failure is
 * raised as TRVASNException with the runtime's code.
 */
#ifndef TRVSUBJECTPUBLICKEYINFO_H
#define TRVSUBJECTPUBLICKEYINFO_H

#include "rsapublickey.h"
#include "subjectpublickeyinfo.h"
#include "trvbuffer.h"

#include <memory>

class TRVSubjectPublicKeyInfo : public SubjectPublicKeyInfo
{
public:
    explicit TRVSubjectPublicKeyInfo(security_t sec = ASN_ORDINARY);
    explicit TRVSubjectPublicKeyInfo(const SubjectPublicKeyInfo& source);
    ~TRVSubjectPublicKeyInfo() override;
    TRVSubjectPublicKeyInfo(const TRVSubjectPublicKeyInfo&) = delete;
    TRVSubjectPublicKeyInfo& operator=(const TRVSubjectPublicKeyInfo&) = delete;

    // The modulus's unsigned big-endian bytes; empty unless the algorithm is
    // rsaEncryption.  With strip, without the leading zero bytes.
    TRVBuffer getModulus(bool strip) const;
    // Unsigned big-endian bytes; a 0x00 goes in front of a first byte with
    // its top bit set, so that the INTEGER stays positive.
    void setModulus(const TRVBuffer& modulus);
    // Kept as given.
    void setPublicExponent(const TRVBuffer& exponent);
    // The algorithm's OID, with NULL parameters.
    void setAlgorithm(const unsigned long* arcs, unsigned int count);
    TRVBuffer getDER();

private:
    std::unique_ptr<RSAPublicKey> m_key;
};

#endif
