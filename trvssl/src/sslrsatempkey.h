// TRVRSATempKeyPair: a temporary RSA key pair for export-strength key
// exchange, its public half in the form a ServerKeyExchange carries.
#ifndef SSLRSATEMPKEY_H
#define SSLRSATEMPKEY_H

#include "trvbuffer.h"
#include "trvkrykey.h"

#include <memory>

class SSLRsaRawKey;
class TRVKRYAlgorithmFactory;

class TRVRSATempKeyPair {
public:
    // A new pair of the given modulus size, made by the factory.
    TRVRSATempKeyPair(const TRVKRYAlgorithmFactory* factory, int bits);
    ~TRVRSATempKeyPair();
    TRVRSATempKeyPair(const TRVRSATempKeyPair&) = delete;
    TRVRSATempKeyPair& operator=(const TRVRSATempKeyPair&) = delete;

    TRVKRYKey* getPrivateKey() { return &privateKey; }
    // The private key as decoded once for the key exchanges under it.
    const SSLRsaRawKey& getRawPrivateKey() const { return *rawPrivateKey; }
    // 2-byte modulus length, modulus, 2-byte exponent length, exponent
    // (big-endian, without the INTEGER's sign byte).
    const TRVBuffer& getPublicParams() const { return publicParams; }

private:
    TRVBuffer publicParams;
    TRVKRYKey privateKey;
    std::unique_ptr<const SSLRsaRawKey> rawPrivateKey;
};

#endif
