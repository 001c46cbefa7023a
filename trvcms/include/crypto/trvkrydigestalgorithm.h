// Digests and keyed digests (HMAC): the keyed makers of a factory return
// this interface too.
#ifndef TRVKRYDIGESTALGORITHM_H
#define TRVKRYDIGESTALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYDigestAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYDigestAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer digestData(const r_buffer_t& data) = 0;
    virtual void digestDataInit() = 0;
    virtual void digestDataUpdate(const r_buffer_t& data) = 0;
    virtual TRVBuffer digestDataFinal() = 0;
};

#endif
