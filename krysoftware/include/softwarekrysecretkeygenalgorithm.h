// Secret keys: random DES, two- and three-key triple-DES, RC2 and RC4 keys,
// DES keys derived from a password (PKCS #5 v1.5 with MD2, MD5 or SHA-1),
// and triple-DES, RC2 and RC4 keys derived from a virtual password by the
// provider's PFX method.  A password-based generator derives its key and IV
// once, when it is made.
#ifndef KRYSOFTWARE_SOFTWAREKRYSECRETKEYGENALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYSECRETKEYGENALGORITHM_H

#include "trvkryalgorithmfactory.h"
#include "trvkrysecretkeygenalgorithm.h"

#include <cstdint>

class SoftwareKRYSecretKeyGenAlgorithm : public TRVKRYSecretKeyGenAlgorithm {
public:
    enum Derivation { PBE, PFX };
    enum Digest { DIGEST_MD2 = 0, DIGEST_MD5 = 1, DIGEST_SHA1 = 2 };

    // A generator of random keys.
    SoftwareKRYSecretKeyGenAlgorithm(TRVKRYKey::Algorithm algorithm, unsigned keySizeInBits);
    // A password-based generator.  PBE: the password and a digest selector
    // (Digest).  PFX: the virtual password and selector 0 (SHA-1).  The
    // digests come from the factory's own makers.
    SoftwareKRYSecretKeyGenAlgorithm(Derivation derivation, TRVKRYKey::Algorithm algorithm, unsigned keySizeInBits,
                                     const r_buffer_t& password, const r_buffer_t& salt, unsigned iterationCount,
                                     int digestSelector, const TRVKRYAlgorithmFactory& factory);
    ~SoftwareKRYSecretKeyGenAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVKRYKey generateKey() override;
    TRVBuffer generateInitVector(unsigned int length) override;

    // 8 for DES, both triple DES and RC2; 0 for RC4.
    static unsigned defaultIVLength(TRVKRYKey::Algorithm algorithm);

private:
    SoftwareKRYSecretKeyGenAlgorithm(const SoftwareKRYSecretKeyGenAlgorithm&) = delete;
    SoftwareKRYSecretKeyGenAlgorithm& operator=(const SoftwareKRYSecretKeyGenAlgorithm&) = delete;

    void derivePBE(const r_buffer_t& password, const r_buffer_t& salt, unsigned count, int selector,
                   const TRVKRYAlgorithmFactory& factory);
    void derivePFX(const r_buffer_t& virtualPassword, const r_buffer_t& salt, unsigned count, int selector,
                   const TRVKRYAlgorithmFactory& factory);
    void preset(const unsigned char* key, unsigned keyLength, const unsigned char* iv, unsigned ivLength);

    TRVKRYKey::Algorithm m_algorithm;
    uint32_t m_keySizeInBits;
    // The derived key and IV of a password-based generator (RC4 has no IV).
    bool m_hasPresetKey = false;
    TRVKRYKey m_presetKey;
    bool m_hasPresetIV = false;
    TRVBuffer m_presetIV;
};

#endif
