// HMAC (RFC 2104, 64-byte block) over a digest object, computed by the
// provider itself: the message is collected and hashed at the final step.
#ifndef KRYSOFTWARE_SOFTWAREKRYKEYEDDIGESTALGORITHM_H
#define KRYSOFTWARE_SOFTWAREKRYKEYEDDIGESTALGORITHM_H

#include "trvkrydigestalgorithm.h"

class SoftwareKRYKeyedDigestAlgorithm : public TRVKRYDigestAlgorithm {
public:
    // Takes ownership of the digest object; copies the key.
    SoftwareKRYKeyedDigestAlgorithm(TRVKRYDigestAlgorithm* digest, const r_buffer_t& key);
    ~SoftwareKRYKeyedDigestAlgorithm() override;
    TRV_DECLARE_IDENTITY();

    TRVBuffer digestData(const r_buffer_t& data) override;
    // Empties the collected message.
    void digestDataInit() override;
    void digestDataUpdate(const r_buffer_t& data) override;
    // HMAC of the whole message; the message stays for another final.
    TRVBuffer digestDataFinal() override;

private:
    TRVKRYDigestAlgorithm* m_digest;
    TRVBuffer m_key;
    TRVBuffer m_message;
};

#endif
