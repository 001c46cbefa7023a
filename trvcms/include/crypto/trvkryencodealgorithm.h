// Text encodings of bytes (Base64).  Update returns the encoding complete
// so far, possibly nothing; Final returns the rest.
#ifndef TRVKRYENCODEALGORITHM_H
#define TRVKRYENCODEALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYEncodeAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYEncodeAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer encodeData(const r_buffer_t& data) = 0;
    virtual void encodeDataInit() = 0;
    virtual TRVBuffer encodeDataUpdate(const r_buffer_t& data) = 0;
    virtual TRVBuffer encodeDataFinal() = 0;
};

#endif
