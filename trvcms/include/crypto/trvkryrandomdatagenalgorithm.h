// Random data.  generateRandomData(0) gives an empty buffer.
#ifndef TRVKRYRANDOMDATAGENALGORITHM_H
#define TRVKRYRANDOMDATAGENALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYRandomDataGenAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYRandomDataGenAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVBuffer generateRandomData(unsigned int length) = 0;
    // Mixes the bytes into the generator's state.
    virtual void updateSeed(const r_buffer_t& seed) = 0;
};

#endif
