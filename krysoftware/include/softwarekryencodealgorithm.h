// Base64 encoding (RFC 1421 printable encoding) on a kit object.
#ifndef KRYSOFTWARE_SOFTWAREKRYENCODEALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYENCODEALGORITHM_H

#include "softwarekryrecoder.h"
#include "trvkryencodealgorithm.h"

// Encodes bytes as Base64 text through a shared recoder, in one call or by init, updates and
// final. Bytes short of a group of three wait for the next step, so text without final's result
// may lack its end.
class SoftwareKRYEncodeAlgorithm : public TRVKRYEncodeAlgorithm {
public:
    SoftwareKRYEncodeAlgorithm(SoftwareKRYRecoder::Coding coding, const BSAFEUtility::Algorithm& algorithm);
    ~SoftwareKRYEncodeAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer encodeData(const r_buffer_t& data) override;
    void encodeDataInit() override;
    TRVBuffer encodeDataUpdate(const r_buffer_t& data) override;
    TRVBuffer encodeDataFinal() override;

private:
    SoftwareKRYRecoder m_recoder;
};

#endif
