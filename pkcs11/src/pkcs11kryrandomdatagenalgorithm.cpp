/*
 * Draws random bytes from the token and feeds seed material to its generator. Both operations lock
 * the slot mutex and then open the session, which has to happen before the session handle is used.
 */
#include "pkcs11kryrandomdatagenalgorithm.h"

#include "pkcs11client.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"

#include <vector>

namespace {

const char kUnit[] = "pkcs11/src/pkcs11kryrandomdatagenalgorithm";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_KRY, "PKCS11KRYRandomDataGenAlgorithm::" name)

} // namespace

PKCS11KRYRandomDataGenAlgorithm::PKCS11KRYRandomDataGenAlgorithm(const SlotManager& slot, const r_buffer_t* seed)
    : m_slot(slot)
{
    SCOPE("ctor");
    // The seed is optional; when given, it reaches the token during construction, so the
    // constructor can fail with a token error.
    if (seed != nullptr)
        updateSeed(*seed);
}

PKCS11KRYRandomDataGenAlgorithm::~PKCS11KRYRandomDataGenAlgorithm()
{
    SCOPE("dtor");
}

TRV_DEFINE_IDENTITY(PKCS11KRYRandomDataGenAlgorithm, TRVKRYRandomDataGenAlgorithm, "PKCS11KRYRandomDataGenAlgorithm")

TRVBuffer PKCS11KRYRandomDataGenAlgorithm::generateRandomData(unsigned int length)
{
    SCOPE("generateRandomData");
    if (length == 0)
        return TRVBuffer();
    // Gives the buffer its requested size before the client fills it in place.
    const std::vector<unsigned char> zeros(length);
    TRVBuffer random(length, zeros.data());
    TRVMutexLocker lock(&m_slot->getMutex());
    m_slot->openSession();
    // This call answers a return code, which must be checked here: otherwise a failure would hand
    // out the zeros as random data.
    const CK_RV rv = m_slot->getClient()->generateRandom(m_slot->getSessionHandle(), random);
    if (rv != CKR_OK)
        throw TRVPKCS11Exception(kUnit, __LINE__, TRVPKCS11_ERR_RANDOMDATAGEN_FAILED, "C_GenerateRandom",
                                 static_cast<int>(rv));
    return random;
}

void PKCS11KRYRandomDataGenAlgorithm::updateSeed(const r_buffer_t& seed)
{
    SCOPE("updateSeed");
    TRVMutexLocker lock(&m_slot->getMutex());
    m_slot->openSession();
    m_slot->getClient()->seedRandom(m_slot->getSessionHandle(), TRVBuffer(seed));
}
