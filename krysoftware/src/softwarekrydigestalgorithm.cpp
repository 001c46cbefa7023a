#include "softwarekrydigestalgorithm.h"

#include "softwarekrysupport.h"
#include "trvkryexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrydigestalgorithm";
const unsigned MAX_DIGEST = 20;

// The kit's digest calls are made here without the utility's traced layer
// around each: the stores digest many short messages, each in three or
// four calls.  A failure raises what the utility raises for it.
void check(int status, int line, const char* function)
{
    if (status != kit::STATUS_OK)
        throw TRVKRYException(SOURCE, line, TRVKRY_ERR_DIGEST_FAILED, function, status);
}

void init(kit::AlgorithmObject* digester)
{
    check(kit::digestInit(digester, nullptr, BSAFEUtility::DIGEST_CHOOSER), __LINE__, "B_DigestInit");
}

void update(kit::AlgorithmObject* digester, const r_buffer_t& data)
{
    check(kit::digestUpdate(digester, data.data, SoftwareKRYSupport::kitLength(data.length)), __LINE__,
          "B_DigestUpdate");
}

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
    init(m_digest.obj());
    update(m_digest.obj(), data);
    return result();
}

void SoftwareKRYDigestAlgorithm::digestDataInit()
{
    SCOPE("digestDataInit");
    init(m_digest.obj());
}

void SoftwareKRYDigestAlgorithm::digestDataUpdate(const r_buffer_t& data)
{
    SCOPE("digestDataUpdate");
    update(m_digest.obj(), data);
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
    check(kit::digestFinal(m_digest.obj(), out, &length, sizeof out), __LINE__, "B_DigestFinal");
    return SoftwareKRYSupport::result(out, length, false);
}
