// Decryption: Update returns the plain text complete so far, possibly
// nothing; Final returns the rest with any padding removed.
#ifndef TRVKRYDECRYPTIONALGORITHM_H
#define TRVKRYDECRYPTIONALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYDecryptionAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYDecryptionAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer decryptData(const r_buffer_t& data) = 0;
    virtual void decryptDataInit() = 0;
    virtual TRVBuffer decryptDataUpdate(const r_buffer_t& data) = 0;
    virtual TRVBuffer decryptDataFinal() = 0;
};

#endif
