// Verification of the signatures SoftwareKRYSignatureAlgorithm makes.
#ifndef KRYSOFTWARE_SOFTWAREKRYVERIFICATIONALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYVERIFICATIONALGORITHM_H

#include "bsafeutility.h"
#include "trvkryverificationalgorithm.h"

class SoftwareKRYVerificationAlgorithm : public TRVKRYVerificationAlgorithm {
public:
    SoftwareKRYVerificationAlgorithm(const BSAFEUtility::Algorithm& algorithm, const BSAFEUtility::Key& publicKey);
    ~SoftwareKRYVerificationAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    bool verifyData(const r_buffer_t& data, const r_buffer_t& signature) override;
    void verifyDataInit() override;
    void verifyDataUpdate(const r_buffer_t& data) override;
    // False for a signature that does not verify, whatever the reason; no
    // exception at this step.
    bool verifyDataFinal(const r_buffer_t& signature) override;

private:
    BSAFEUtility::Algorithm m_algorithm;
    BSAFEUtility::Key m_key;
};

#endif
