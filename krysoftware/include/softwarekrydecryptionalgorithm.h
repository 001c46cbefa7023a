// Decryption with RSA PKCS #1 v1.5, DES-CBC, triple-DES EDE CBC, RC2-CBC or RC4
// on kit objects.
#ifndef KRYSOFTWARE_SOFTWAREKRYDECRYPTIONALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYDECRYPTIONALGORITHM_H

#include "softwarekrycipher.h"
#include "trvkrydecryptionalgorithm.h"

// Decrypts through a SoftwareKRYCipher, in one call or by init, updates and final. The plaintext
// is the update results and then the final one, joined in order; with padded CBC the last block
// can be released only at final, once its padding is checked.
class SoftwareKRYDecryptionAlgorithm : public TRVKRYDecryptionAlgorithm {
public:
    SoftwareKRYDecryptionAlgorithm(SoftwareKRYCipher::Code code, const BSAFEUtility::Algorithm& algorithm,
                                const BSAFEUtility::Key& key, unsigned keySizeInBits);
    ~SoftwareKRYDecryptionAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer decryptData(const r_buffer_t& data) override;
    void decryptDataInit() override;
    TRVBuffer decryptDataUpdate(const r_buffer_t& data) override;
    TRVBuffer decryptDataFinal() override;

private:
    SoftwareKRYCipher m_cipher;
};

#endif
