#include "softwarekrydigestalgorithm.h"

#include "softwarekrysupport.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrydigestalgorithm";
const unsigned MAX_DIGEST = 20;

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYDigestAlgorithm, TRVKRYDigestAlgorithm, "SoftwareKRYDigestAlgorithm")

SoftwareKRYDigestAlgorithm::SoftwareKRYDigestAlgorithm(const BSAFEUtility::Algorithm& digest)
    : m_digest(digest)
{
    SCOPE("SoftwareKRYDigestAlgorithm::ctor");
}

SoftwareKRYDigestAlgorithm::~SoftwareKRYDigestAlgorithm()
{
    SCOPE("SoftwareKRYDigestAlgorithm::dtor");
}

// The three kit steps in one scope: the record layers digest many short
// messages.
TRVBuffer SoftwareKRYDigestAlgorithm::digestData(const r_buffer_t& data)
{
    SCOPE("digestData");
    BSAFEUtility::digestInit(m_digest.obj(), nullptr, BSAFEUtility::DIGEST_CHOOSER);
    BSAFEUtility::digestUpdate(m_digest.obj(), data.data, SoftwareKRYSupport::kitLength(data.length));
    return result();
}

void SoftwareKRYDigestAlgorithm::digestDataInit()
{
    SCOPE("digestDataInit");
    BSAFEUtility::digestInit(m_digest.obj(), nullptr, BSAFEUtility::DIGEST_CHOOSER);
}

void SoftwareKRYDigestAlgorithm::digestDataUpdate(const r_buffer_t& data)
{
    SCOPE("digestDataUpdate");
    BSAFEUtility::digestUpdate(m_digest.obj(), data.data, SoftwareKRYSupport::kitLength(data.length));
}

TRVBuffer SoftwareKRYDigestAlgorithm::digestDataFinal()
{
    SCOPE("digestDataFinal");
    return result();
}

TRVBuffer SoftwareKRYDigestAlgorithm::result()
{
    unsigned char out[MAX_DIGEST];
    unsigned length = 0;
    BSAFEUtility::digestFinal(m_digest.obj(), out, &length, sizeof out);
    return SoftwareKRYSupport::result(out, length, false);
}
