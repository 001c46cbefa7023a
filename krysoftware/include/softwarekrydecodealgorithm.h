// Base64 decoding (RFC 1421 printable encoding) on a kit object.
#ifndef KRYSOFTWARE_SOFTWAREKRYDECODEALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYDECODEALGORITHM_H

#include "softwarekryrecoder.h"
#include "trvkrydecodealgorithm.h"

// Decodes Base64 text through a shared recoder, in one call or by init, updates and final. Four
// characters make three bytes, so an update's result can lag behind its input: join the results in
// order, final's included.
class SoftwareKRYDecodeAlgorithm : public TRVKRYDecodeAlgorithm {
public:
    SoftwareKRYDecodeAlgorithm(SoftwareKRYRecoder::Coding coding, const BSAFEUtility::Algorithm& algorithm);
    ~SoftwareKRYDecodeAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer decodeData(const r_buffer_t& data) override;
    void decodeDataInit() override;
    TRVBuffer decodeDataUpdate(const r_buffer_t& data) override;
    TRVBuffer decodeDataFinal() override;

private:
    SoftwareKRYRecoder m_recoder;
};

#endif
