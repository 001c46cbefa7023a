// A public key and its private key, as public-key generation returns them.
#ifndef TRVKRYKEYPAIR_H
#define TRVKRYKEYPAIR_H

#include "trvkrykey.h"

class TRVKRYKeyPairImpl;

class TRV_EXPORT TRVKRYKeyPair
{
public:
    TRVKRYKeyPair();
    TRVKRYKeyPair(const TRVKRYKey& publicKey, const TRVKRYKey& privateKey);
    TRVKRYKeyPair(const TRVKRYKeyPair& other);
    ~TRVKRYKeyPair();

    TRVKRYKeyPair& operator=(const TRVKRYKeyPair& other);

    // Returned by reference: copy the key to keep it beyond the pair, which is cheap because
    // copies share the key bytes.
    const TRVKRYKey& getPublicKey() const;
    const TRVKRYKey& getPrivateKey() const;
    void setPublicKey(const TRVKRYKey& publicKey);
    void setPrivateKey(const TRVKRYKey& privateKey);

private:
    // An implicit copy would duplicate only this pointer, hence the declared copy constructor,
    // assignment and destructor.
    TRVKRYKeyPairImpl* m_impl;
};

#endif
