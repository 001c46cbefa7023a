// Generation of public-key pairs of the size the object was made with.
#ifndef TRVKRYPUBLICKEYGENALGORITHM_H
#define TRVKRYPUBLICKEYGENALGORITHM_H

#include "trvkryalgorithm.h"
#include "trvkrykeypair.h"

class TRV_EXPORT TRVKRYPublicKeyGenAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYPublicKeyGenAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVKRYKeyPair generateKeyPair() = 0;
};

#endif
