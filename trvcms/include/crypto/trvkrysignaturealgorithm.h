// Signing with the private key the object was made with.
#ifndef TRVKRYSIGNATUREALGORITHM_H
#define TRVKRYSIGNATUREALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYSignatureAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYSignatureAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer signData(const r_buffer_t& data) = 0;
    virtual void signDataInit() = 0;
    virtual void signDataUpdate(const r_buffer_t& data) = 0;
    virtual TRVBuffer signDataFinal() = 0;
};

#endif
