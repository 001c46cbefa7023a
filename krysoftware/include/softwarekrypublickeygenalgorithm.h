// RSA and DSA key pairs; every DSA pair gets newly generated parameters
// with a 160-bit q.
#ifndef KRYSOFTWARE_SOFTWAREKRYPUBLICKEYGENALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYPUBLICKEYGENALGORITHM_H

#include "trvkrypublickeygenalgorithm.h"

#include <cstdint>

class SoftwareKRYPublicKeyGenAlgorithm : public TRVKRYPublicKeyGenAlgorithm {
public:
    // algorithm is ALGORITHM_RSA (bits: modulus) or ALGORITHM_DSA (bits: prime p).
    SoftwareKRYPublicKeyGenAlgorithm(TRVKRYKey::Algorithm algorithm, unsigned bits);
    ~SoftwareKRYPublicKeyGenAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    // The public key as DER SubjectPublicKeyInfo, the private key as DER
    // PKCS #8 PrivateKeyInfo.
    TRVKRYKeyPair generateKeyPair() override;

private:
    TRVKRYKey::Algorithm m_algorithm;
    uint32_t m_bits;
};

#endif
