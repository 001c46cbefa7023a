// Encryption with RSA PKCS #1 v1.5, DES-CBC, triple-DES EDE CBC, RC2-CBC or RC4
// on kit objects.
#ifndef KRYSOFTWARE_SOFTWAREKRYENCRYPTIONALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYENCRYPTIONALGORITHM_H

#include "softwarekrycipher.h"
#include "trvkryencryptionalgorithm.h"

class SoftwareKRYEncryptionAlgorithm : public TRVKRYEncryptionAlgorithm {
public:
    SoftwareKRYEncryptionAlgorithm(SoftwareKRYCipher::Code code, const BSAFEUtility::Algorithm& algorithm,
                                const BSAFEUtility::Key& key, unsigned keySizeInBits);
    ~SoftwareKRYEncryptionAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer encryptData(const r_buffer_t& data) override;
    void encryptDataInit() override;
    TRVBuffer encryptDataUpdate(const r_buffer_t& data) override;
    TRVBuffer encryptDataFinal() override;
    // The software provider makes no key recovery block: null.
    const TRVBuffer* getKeyRecoveryBlock() override;

private:
    SoftwareKRYCipher m_cipher;
};

#endif
