// Verifying signatures with the public key the object was made with.  A
// signature that does not match gives false; nothing is raised for it.
#ifndef TRVKRYVERIFICATIONALGORITHM_H
#define TRVKRYVERIFICATIONALGORITHM_H

#include "trvkryalgorithm.h"

class TRV_EXPORT TRVKRYVerificationAlgorithm : public TRVKRYAlgorithm
{
public:
    ~TRVKRYVerificationAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    virtual bool verifyData(const r_buffer_t& data, const r_buffer_t& signature) = 0;
    virtual void verifyDataInit() = 0;
    virtual void verifyDataUpdate(const r_buffer_t& data) = 0;
    virtual bool verifyDataFinal(const r_buffer_t& signature) = 0;
};

#endif
