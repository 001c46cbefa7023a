#include "softwarekrykeyeddigestalgorithm.h"

#include "secretkeyderivation.h"
#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrykeyeddigestalgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYKeyedDigestAlgorithm, TRVKRYDigestAlgorithm,
                    "SoftwareKRYKeyedDigestAlgorithm")

SoftwareKRYKeyedDigestAlgorithm::SoftwareKRYKeyedDigestAlgorithm(TRVKRYDigestAlgorithm* digest,
                                                                 const r_buffer_t& key)
    : m_digest(digest)
{
    SCOPE("SoftwareKRYKeyedDigestAlgorithm::ctor");
    m_key.setSensitiveData();
    m_key.assign(SoftwareKRYSupport::kitLength(key.length), key.data);
    m_message.setSensitiveData();
}

SoftwareKRYKeyedDigestAlgorithm::~SoftwareKRYKeyedDigestAlgorithm()
{
    SCOPE("SoftwareKRYKeyedDigestAlgorithm::dtor");
    delete m_digest;
}

TRVBuffer SoftwareKRYKeyedDigestAlgorithm::digestData(const r_buffer_t& data)
{
    SCOPE("digestData");
    digestDataInit();
    digestDataUpdate(data);
    return digestDataFinal();
}

void SoftwareKRYKeyedDigestAlgorithm::digestDataInit()
{
    SCOPE("digestDataInit");
    m_message.clear();
}

void SoftwareKRYKeyedDigestAlgorithm::digestDataUpdate(const r_buffer_t& data)
{
    SCOPE("digestDataUpdate");
    m_message.append(SoftwareKRYSupport::kitLength(data.length), data.data);
}

TRVBuffer SoftwareKRYKeyedDigestAlgorithm::digestDataFinal()
{
    SCOPE("digestDataFinal");
    // Each hash is one call of the digest's one-shot operation, so its own
    // state never carries over.
    TRVKRYDigestAlgorithm* digest = m_digest;
    const SecretKeyDerivation::Hash hash = [digest](std::initializer_list<SecretKeyDerivation::Bytes> parts) {
        SecretBytes all;
        for (const SecretKeyDerivation::Bytes& part : parts)
            all.insert(all.end(), part.data, part.data + part.length);
        const TRVBuffer value = digest->digestData(r_buffer_t(all.data(), all.size()));
        return SecretBytes(value.getValue(), value.getValue() + value.getLength());
    };
    const SecretBytes mac = SecretKeyDerivation::hmac(hash, {m_key.getValue(), m_key.getLength()},
                                                      {m_message.getValue(), m_message.getLength()});
    return SoftwareKRYSupport::result(mac, false);
}
