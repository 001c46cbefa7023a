/*
 * Computes a keyed digest with a kit digest engine that receives its key once, at construction.
 * Later init calls pass no key, so one object can MAC a series of messages under the same key. The
 * one-call and stepwise routes share m_engine, and both finish in mac().
 */
#include "softwarekrykeyeddigestalgorithm.h"

#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrykeyeddigestalgorithm";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYKeyedDigestAlgorithm, TRVKRYDigestAlgorithm,
                    "SoftwareKRYKeyedDigestAlgorithm")

SoftwareKRYKeyedDigestAlgorithm::SoftwareKRYKeyedDigestAlgorithm(kit::AI digest, const r_buffer_t& key)
    : m_engine(digest, key.data, SoftwareKRYSupport::kitLength(key.length))
{
    SCOPE("SoftwareKRYKeyedDigestAlgorithm::ctor");
}

SoftwareKRYKeyedDigestAlgorithm::~SoftwareKRYKeyedDigestAlgorithm()
{
    SCOPE("SoftwareKRYKeyedDigestAlgorithm::dtor");
}

// One pass through the engine, without the virtual steps' scopes: the
// record layers MAC many short messages.
TRVBuffer SoftwareKRYKeyedDigestAlgorithm::digestData(const r_buffer_t& data)
{
    SCOPE("digestData");
    // Starts a new message on the shared engine, so a stepwise digest in progress on this object
    // would be lost.
    m_engine.init();
    m_engine.update(data.data, SoftwareKRYSupport::kitLength(data.length));
    return mac();
}

void SoftwareKRYKeyedDigestAlgorithm::digestDataInit()
{
    SCOPE("digestDataInit");
    m_engine.init();
}

void SoftwareKRYKeyedDigestAlgorithm::digestDataUpdate(const r_buffer_t& data)
{
    SCOPE("digestDataUpdate");
    m_engine.update(data.data, SoftwareKRYSupport::kitLength(data.length));
}

TRVBuffer SoftwareKRYKeyedDigestAlgorithm::digestDataFinal()
{
    SCOPE("digestDataFinal");
    return mac();
}

// Closes the current message; init must run again before the next one.
TRVBuffer SoftwareKRYKeyedDigestAlgorithm::mac()
{
    // Sized for the engine's longest digest, as the actual length depends on the digest chosen at
    // construction; just the first m_engine.length() bytes are returned.
    unsigned char out[kit::DigestEngine::MAX_LENGTH];
    m_engine.final(out);
    return SoftwareKRYSupport::result(out, m_engine.length(), false);
}
