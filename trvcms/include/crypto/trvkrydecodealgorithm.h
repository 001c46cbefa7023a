// Decoding of text encodings (Base64).  Update returns the bytes decoded so
// far, possibly nothing; Final returns the rest.
#ifndef TRVKRYDECODEALGORITHM_H
#define TRVKRYDECODEALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYDecodeAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYDecodeAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer decodeData(const r_buffer_t& data) = 0;
    virtual void decodeDataInit() = 0;
    virtual TRVBuffer decodeDataUpdate(const r_buffer_t& data) = 0;
    virtual TRVBuffer decodeDataFinal() = 0;
};

#endif
