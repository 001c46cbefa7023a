// Base64 encoding (RFC 1421 printable encoding) on a kit object.
#ifndef KRYSOFTWARE_SOFTWAREKRYENCODEALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYENCODEALGORITHM_H

#include "bsafeutility.h"
#include "trvkryencodealgorithm.h"

class SoftwareKRYEncodeAlgorithm : public TRVKRYEncodeAlgorithm {
public:
    enum Coding : unsigned char { BASE64 = 0 };

    SoftwareKRYEncodeAlgorithm(Coding coding, const BSAFEUtility::Algorithm& algorithm);
    ~SoftwareKRYEncodeAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer encodeData(const r_buffer_t& data) override;
    void encodeDataInit() override;
    TRVBuffer encodeDataUpdate(const r_buffer_t& data) override;
    TRVBuffer encodeDataFinal() override;

private:
    unsigned char m_coding;
    BSAFEUtility::Algorithm m_algorithm;
};

#endif
