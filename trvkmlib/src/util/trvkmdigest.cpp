// Buffer records and the digest interface for applications.
#include "trvkmguard.h"

#include "trvexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvkrydigestalgorithm.h"

namespace {

// A const member function of the factory that makes one kind of digest. It lets the three Make
// functions share makeDigest and differ only in this pointer and the trace name.
typedef TRVKRYDigestAlgorithm* (TRVKRYAlgorithmFactory::*DigestMaker)() const;

// Call this only inside a KMCMS_Guarded body, which turns the exception into a return code. The
// line is the caller's, so the exception points at the check that failed.
[[noreturn]] void refuse(int line)
{
    throw TRVException(TRVKM_CMS_SOURCE, line, TRV_ERR_INVALID_ARGUMENT, "");
}

// A record fresh from KMCMS_InitAlgorithm or KMCMS_FreeAlgorithm holds a null pointer and is
// refused here. The reference is borrowed: the record goes on owning the digest.
TRVKRYDigestAlgorithm& digestOf(trvkm_algorithm* algorithm, int line)
{
    if (algorithm == nullptr || algorithm->kind != TRVKM_ALGORITHM_DIGEST || algorithm->algorithm == nullptr)
        refuse(line);
    return *algorithm->algorithm;
}

// Holds the factory mutex for the length of a scope.
class FactoryLock {
public:
    FactoryLock() : m_handle(KMCMS_GetFactoryMutexHandle()) { TRVKM_RequestMutex(m_handle); }
    ~FactoryLock() { TRVKM_ReleaseMutex(m_handle); }
    FactoryLock(const FactoryLock&) = delete;
    FactoryLock& operator=(const FactoryLock&) = delete;

private:
    // Kept so that the release goes to the mutex that was requested.
    unsigned int m_handle;
};

int makeDigest(trvkm_algorithm* algorithm, DigestMaker maker, const char* traceName)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, traceName);
    // Unlike the crypto wrappers, which pass a null factory on to the toolbox, this needs one to
    // call the maker on, so it fails before the set-up.
    const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
    if (factory == nullptr)
        return TRVKM_ERR_NOT_INITIALIZED;
    FactoryLock hold;
    return KMCMS_Guarded([&] {
        if (algorithm == nullptr)
            refuse(__LINE__);
        TRVKRYDigestAlgorithm* made = (factory->*maker)();
        if (made == nullptr)
            return int(TRVKM_ERR_CRYPTO_UNSUPPORTED_ALGORITHM);
        // The record is filled only once a digest exists, so a failed call leaves it untouched. A
        // digest it already holds is not deleted, so pass one that was just initialised or freed.
        algorithm->kind = TRVKM_ALGORITHM_DIGEST;
        algorithm->algorithm = made;
        return 0;
    });
}

}  // namespace

trvkm_buffer* KMCMS_InitBuffer(trvkm_buffer* buffer)
{
    if (buffer != nullptr) {
        buffer->length = 0;
        buffer->data = nullptr;
    }
    return buffer;
}

void KMCMS_FreeBuffer(trvkm_buffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The wipe has to come before the block is given back, and it relies on length still being the
    // size of the block.
    if (buffer->data != nullptr && buffer->length != 0)
        explicit_bzero(buffer->data, buffer->length);
    TRVKM_Free(buffer->data);
    KMCMS_InitBuffer(buffer);
}

trvkm_algorithm* KMCMS_InitAlgorithm(trvkm_algorithm* algorithm)
{
    if (algorithm != nullptr) {
        algorithm->kind = 0;
        algorithm->algorithm = nullptr;
    }
    return algorithm;
}

void KMCMS_FreeAlgorithm(trvkm_algorithm* algorithm)
{
    if (algorithm == nullptr)
        return;
    // Deleting null does nothing, so an initialised or already freed record may be passed again.
    delete algorithm->algorithm;
    KMCMS_InitAlgorithm(algorithm);
}

int KMCMS_Make_MD2_DigestAlgorithm(trvkm_algorithm* algorithm)
{
    return makeDigest(algorithm, &TRVKRYAlgorithmFactory::make_MD2_DigestAlgorithm,
                      "KMCMS_Make_MD2_DigestAlgorithm()");
}

int KMCMS_Make_MD5_DigestAlgorithm(trvkm_algorithm* algorithm)
{
    return makeDigest(algorithm, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                      "KMCMS_Make_MD5_DigestAlgorithm()");
}

int KMCMS_Make_SHA1_DigestAlgorithm(trvkm_algorithm* algorithm)
{
    return makeDigest(algorithm, &TRVKRYAlgorithmFactory::make_SHA1_DigestAlgorithm,
                      "KMCMS_Make_SHA1_DigestAlgorithm()");
}

int KMCMS_DigestDataInit(trvkm_algorithm* algorithm)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_DigestDataInit()");
    return KMCMS_Guarded([&] {
        // The running state lives in the record's digest object between calls: Init first, then
        // Update for each piece, then Final.
        digestOf(algorithm, __LINE__).digestDataInit();
        return 0;
    });
}

int KMCMS_DigestDataUpdate(trvkm_algorithm* algorithm, const trvkm_buffer* data)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_DigestDataUpdate()");
    return KMCMS_Guarded([&] {
        TRVKRYDigestAlgorithm& digest = digestOf(algorithm, __LINE__);
        // Null or empty data is not refused but goes on as an empty piece. The copy is named so
        // that it outlives the view made from it.
        const TRVBuffer bytes = KMCMS_ConvertBuffer(data);
        digest.digestDataUpdate(r_buffer_t(bytes.getValue(), bytes.getLength()));
        return 0;
    });
}

int KMCMS_DigestDataFinal(trvkm_algorithm* algorithm, trvkm_buffer* digest)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_DigestDataFinal()");
    return KMCMS_Guarded([&] {
        TRVKRYDigestAlgorithm& object = digestOf(algorithm, __LINE__);
        // Checked before digestDataFinal, so that a missing result record does not end the running
        // digest.
        if (digest == nullptr)
            refuse(__LINE__);
        const TRVBuffer value = object.digestDataFinal();
        KMCMS_ConvertBuffer(&value, *digest);
        return 0;
    });
}
