// The provider-neutral key: what kind of key it is, for which algorithm, in
// which encoding its bytes are, and the bytes themselves.  Keys are values:
// copies share the key bytes by reference count and never copy them.
#ifndef TRVKRYKEY_H
#define TRVKRYKEY_H

#include "trvbuffer.h"

#include <ostream>

class TRVKRYKeyImpl;

class TRV_EXPORT TRVKRYKey
{
public:
    enum Type : unsigned char
    {
        TYPE_NONE = 0,
        TYPE_PUBLIC = 1,
        TYPE_PRIVATE = 2,
        TYPE_SECRET = 3
    };

    enum Algorithm : unsigned char
    {
        ALGORITHM_NONE = 0,
        ALGORITHM_RSA = 1,
        ALGORITHM_DSA = 2,
        ALGORITHM_DES = 3,
        ALGORITHM_DES2KEY = 4,   // two-key triple DES, K1 K2
        ALGORITHM_DES3KEY = 5,   // three-key triple DES, K1 K2 K3
        ALGORITHM_RC2 = 6,
        ALGORITHM_RC4 = 7
    };

    // What the key blob holds.
    enum Format : unsigned char
    {
        FORMAT_NONE = 0,
        FORMAT_CLEAR_BUFFER = 1,                 // raw secret-key bytes
        FORMAT_ASNSUBJECTPUBLICKEYINFO_DER = 2,  // X.509 SubjectPublicKeyInfo
        FORMAT_ASNPRIVATEKEYINFO_DER = 3,        // PKCS #8 PrivateKeyInfo
        FORMAT_PKCS11 = 4                        // DER of a TRVPKCS11ASNKeyRecord
    };

    TRVKRYKey();
    TRVKRYKey(Type type, Algorithm algorithm, Format format, const r_buffer_t& keyBlob);
    TRVKRYKey(const TRVKRYKey& other);
    ~TRVKRYKey();

    // A private or secret key marks the bytes it gives up (here, in the
    // setKeyBlob operations and in its destructor) as sensitive, so they
    // are zeroed when their last holder releases them.
    TRVKRYKey& operator=(const TRVKRYKey& other);

    Type getType() const;
    Algorithm getAlgorithm() const;
    Format getFormat() const;
    const TRVBuffer& getKeyBlob() const;

    // No range or consistency checks: providers check what they need.
    void setType(Type type);
    void setAlgorithm(Algorithm algorithm);
    void setFormat(Format format);

    // Copies the bytes; an empty view leaves the blob as it is.  The new
    // storage keeps the sensitivity mark of the current one.
    void setKeyBlob(const r_buffer_t& keyBlob);
    // Shares the bytes.
    void setKeyBlob(const TRVBuffer& keyBlob);

    // Names the key's algorithm, format and type; of the blob only a token
    // reference is shown, never key bytes.  No newline ends the text.
    virtual std::ostream& dump(std::ostream& stream) const;

private:
    bool holdsSecret() const;
    void replaceBlob(const TRVBuffer& next);

    TRVKRYKeyImpl* m_impl;
};

#endif
