// Generation of secret keys (TYPE_SECRET, FORMAT_CLEAR_BUFFER, the
// generator's algorithm) and of their initialisation vectors.
#ifndef TRVKRYSECRETKEYGENALGORITHM_H
#define TRVKRYSECRETKEYGENALGORITHM_H

#include "trvkryalgorithm.h"
#include "trvkrykey.h"

class TRV_EXPORT TRVKRYSecretKeyGenAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYSecretKeyGenAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual TRVKRYKey generateKey() = 0;
    // The vector derived with the key by password-based generators;
    // otherwise length random bytes, 0 meaning the cipher's block length
    // (8 for DES, triple DES and RC2, none for RC4).
    virtual TRVBuffer generateInitVector(unsigned int length) = 0;
};

#endif
