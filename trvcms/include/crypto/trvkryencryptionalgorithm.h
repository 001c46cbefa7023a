// Encryption.  An Update returns the cipher text complete so far, possibly
// nothing (a block cipher holds back a partial block); Final returns the
// rest, with the padding when the cipher pads.
#ifndef TRVKRYENCRYPTIONALGORITHM_H
#define TRVKRYENCRYPTIONALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYEncryptionAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYEncryptionAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer encryptData(const r_buffer_t& data) = 0;
    virtual void encryptDataInit() = 0;
    virtual TRVBuffer encryptDataUpdate(const r_buffer_t& data) = 0;
    virtual TRVBuffer encryptDataFinal() = 0;
    // Null when the encryption has no key recovery block; callers copy the
    // block only when the pointer is not null.
    virtual const TRVBuffer* getKeyRecoveryBlock() = 0;
};

#endif
