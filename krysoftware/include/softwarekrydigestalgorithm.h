// MD2, MD5 or SHA-1 on a kit digest object.
#ifndef KRYSOFTWARE_SOFTWAREKRYDIGESTALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYDIGESTALGORITHM_H

#include "bsafeutility.h"
#include "trvkrydigestalgorithm.h"

class SoftwareKRYDigestAlgorithm : public TRVKRYDigestAlgorithm {
public:
    // digest is set to AI::MD2, AI::MD5 or AI::SHA1.
    explicit SoftwareKRYDigestAlgorithm(const BSAFEUtility::Algorithm& digest);
    ~SoftwareKRYDigestAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer digestData(const r_buffer_t& data) override;
    void digestDataInit() override;
    void digestDataUpdate(const r_buffer_t& data) override;
    TRVBuffer digestDataFinal() override;

private:
    // The kit's final step as the result.
    TRVBuffer result();

    BSAFEUtility::Algorithm m_digest;
};

#endif
