// HMAC (RFC 2104, 64-byte block) over MD2, MD5 or SHA-1, computed by the
// provider itself and streamed: each update goes into the running digest
// and nothing of the message is kept, so a message of any length costs
// the memory of three digest states.
#ifndef KRYSOFTWARE_SOFTWAREKRYKEYEDDIGESTALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYKEYEDDIGESTALGORITHM_H

#include "hmacengine.h"
#include "trvkrydigestalgorithm.h"

class SoftwareKRYKeyedDigestAlgorithm : public TRVKRYDigestAlgorithm {
public:
    // digest is kit::AI::MD2, MD5 or SHA1.
    SoftwareKRYKeyedDigestAlgorithm(kit::AI digest, const r_buffer_t& key);
    ~SoftwareKRYKeyedDigestAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer digestData(const r_buffer_t& data) override;
    // The message starts again, empty.
    void digestDataInit() override;
    void digestDataUpdate(const r_buffer_t& data) override;
    // HMAC of the message so far; the message goes on, so a second final
    // without an init gives the same value.
    TRVBuffer digestDataFinal() override;

private:
    TRVBuffer mac();

    HMACEngine m_engine;
};

#endif
