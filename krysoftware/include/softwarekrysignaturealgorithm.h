// PKCS #1 v1.5 RSA signatures with MD2, MD5 or SHA-1, and DSA with SHA-1,
// on kit objects.  Only DSA draws on randomness (its per-signature value),
// so only a DSA signer makes a random object for its final step.
#ifndef KRYSOFTWARE_SOFTWAREKRYSIGNATUREALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYSIGNATUREALGORITHM_H

#include "bsafeutility.h"
#include "trvkrysignaturealgorithm.h"

#include <cstdint>

class SoftwareKRYSignatureAlgorithm : public TRVKRYSignatureAlgorithm {
public:
    SoftwareKRYSignatureAlgorithm(const BSAFEUtility::Algorithm& algorithm, const BSAFEUtility::Key& privateKey,
                                  unsigned maxSignatureLength, bool drawsRandom);
    ~SoftwareKRYSignatureAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer signData(const r_buffer_t& data) override;
    void signDataInit() override;
    void signDataUpdate(const r_buffer_t& data) override;
    TRVBuffer signDataFinal() override;

private:
    BSAFEUtility::Algorithm m_algorithm;
    BSAFEUtility::Key m_key;
    uint32_t m_maxSignatureLength;
    bool m_drawsRandom;
};

#endif
