// Library-wide state: the one-time set-up, the algorithm factory every
// crypto operation uses, the texts of the last stored exception, the trace
// switches and the export-strength queries.
#include "trvkmguard.h"
#include "trvkmownmutex.h"

#include "trvkryattachinfo.h"
#include "trvkrycompositealgorithmfactory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Read and written only under initGuard. It is set after the last step, so a set-up that failed
// part way runs again at the next TRVKM_Init.
unsigned char s_initialised = 0;
std::unique_ptr<TRVKRYCompositeAlgorithmFactory> s_factory;
// Set only after s_factory holds the finished factory. Readers test this flag before they touch
// the pointer.
std::atomic<unsigned char> s_factoryMade{0};
// 0 until the mutex is made; issued handles start at 1.
unsigned int s_factoryMutex = 0;

char s_exceptionClass[256];
char s_exceptionMessage[512];

// Concurrent first calls of TRVKM_Init run the set-up one at a time.
std::mutex& initGuard()
{
    static std::mutex guard;
    return guard;
}

// The exception texts are written and read by any thread.
std::mutex& exceptionGuard()
{
    static std::mutex guard;
    return guard;
}

void storeText(char* buffer, size_t size, const TRVString& text)
{
    // One byte is kept for the NUL: a name of 300 characters going into the 256-byte class buffer
    // is cut to 255, with the NUL at index 255.
    const size_t n = std::min<size_t>(text.length(), size - 1);
    std::memcpy(buffer, text.c_str(), n);
    buffer[n] = '\0';
}

char* copyOf(const char* buffer)
{
    std::lock_guard<std::mutex> hold(exceptionGuard());
    // Null stands for "nothing stored" and also for a failed allocation. The duplicate is made
    // under the lock so that no other thread rewrites the text meanwhile; the caller frees it with
    // TRVKM_Free.
    return buffer[0] != '\0' ? TRVKM_Strdup(buffer) : nullptr;
}

}  // namespace

int KMCMS_InitLog()
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InitLog()");
    return 0;
}

int TRVKM_Init(void)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_Init(void)");
    std::lock_guard<std::mutex> hold(initGuard());
    if (s_initialised)
        return 0;
    int rc = KMCMS_InitLog();
    // The mutex table has to exist before the open-database list and the factory set-up, since
    // both take a mutex from it. The first step that fails skips all later ones, and its code is
    // returned.
    if (rc == 0)
        rc = TRVKM_InitMutexTable();
    if (rc == 0)
        KMCMS_InitExceptionGlobals();
    if (rc == 0) {
        // The list takes its mutex here.
        const KMOwnMutexHandles own;
        rc = DBList_Init();
    }
    if (rc == 0)
        rc = KMCMS_InitAlgorithmFactory();
    if (rc == 0)
        s_initialised = 1;
    return rc;
}

int KMCMS_InitAlgorithmFactory()
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InitAlgorithmFactory()");
    return KMCMS_Guarded([] {
        if (!s_factoryMade) {
            std::unique_ptr<TRVKRYCompositeAlgorithmFactory> factory(new TRVKRYCompositeAlgorithmFactory);
            // Attached while the factory is still local: if this throws, the local pointer deletes
            // it, the flag stays 0 and a later call starts afresh.
            factory->attachImpl(TRVKRYAttachInfo::SOFTWARE());
            s_factory = std::move(factory);
            s_factoryMade = 1;
        }
        const KMOwnMutexHandles own;
        // The count mutex covers both the test and the creation, so the handle is issued once.
        // TRVKM_CreateMutexSem reports failure as 0 and does not throw, so the release below is
        // reached.
        TRVKM_RequestCntMutex();
        if (s_factoryMutex == 0)
            s_factoryMutex = TRVKM_CreateMutexSem();
        TRVKM_ReleaseCntMutex();
        return s_factoryMutex != 0 ? 0 : TRVKM_ERR_CREATE_MUTEX;
    });
}

const TRVKRYAlgorithmFactory* KMCMS_GetAlgorithmFactory()
{
    // The pointer is borrowed: s_factory keeps ownership, and callers must not delete it.
    return s_factoryMade ? s_factory.get() : nullptr;
}

unsigned int KMCMS_GetFactoryMutexHandle()
{
    return s_factoryMutex;
}

void KMCMS_InitExceptionGlobals()
{
    std::lock_guard<std::mutex> hold(exceptionGuard());
    s_exceptionClass[0] = '\0';
    s_exceptionMessage[0] = '\0';
}

void KMCMS_SetExceptionGlobals(const TRVException& exception)
{
    try {
        // Both texts are fetched before the lock is taken, so a toolkit exception here leaves the
        // earlier pair whole. It is swallowed so that it does not replace the failure being
        // recorded.
        const TRVString name = exception.getInstanceName();
        const TRVString message = exception.getMessage();
        std::lock_guard<std::mutex> hold(exceptionGuard());
        storeText(s_exceptionClass, sizeof s_exceptionClass, name);
        storeText(s_exceptionMessage, sizeof s_exceptionMessage, message);
    } catch (const TRVException&) {
    }
}

char* KMCMS_GetExceptionClassName()
{
    return copyOf(s_exceptionClass);
}

char* KMCMS_GetExceptionClassMessage()
{
    return copyOf(s_exceptionMessage);
}

int KMCMS_StartTrace(const char*, const char* traceFileName, unsigned int levelFlags, unsigned int componentFlags)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace == nullptr || traceFileName == nullptr)
        return 1;
    // Both filters start full, and the flags only add bits: the trace
    // always runs with every component and level.
    unsigned long levels = 0xFFFFFFFFUL;
    unsigned long components = 0xFFFFFFFFUL;
    if (levelFlags & 1)
        levels |= TRVTRACE_ENTER;
    if (levelFlags & 2)
        levels |= TRVTRACE_EXIT;
    if (componentFlags & 0x800)
        components |= 0x23;
    if (componentFlags & 0x1000)
        components |= 0x83;
    const unsigned long options = 0;
    const unsigned int size = TRVTrace::defaultFileSize;
    const unsigned int count = TRVTrace::defaultFileCount;
    // turnOn answers non-zero for success, which is turned round here into 0 for success and 1 for
    // failure.
    return trace->turnOn(options, components, levels, traceFileName, size, count) != 0 ? 0 : 1;
}

int TRVKM_StartTrace(const char* ignoredName, const char* traceFileName, unsigned int levelFlags,
                     unsigned int componentFlags)
{
    return KMCMS_StartTrace(ignoredName, traceFileName, levelFlags, componentFlags);
}

int KMCMS_StopTrace()
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    return trace != nullptr ? trace->turnOff() : 0;
}

int TRVKM_StopTrace(void)
{
    return KMCMS_StopTrace();
}

int KMCMS_GetMaxCryptoKeySize(TRVKM_CryptoAlgorithm algorithm)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetMaxCryptoKeySize(TRVKM_CryptoAlgorithm)");
    // Only the low byte selects the case: 0x0105 counts as 5 and gives -1, while 0x0103 counts as
    // 3 and gives 0.
    switch (algorithm & 0xFF) {
    case 1: case 2: case 4: case 5: case 6: case 7:
        return -1;
    default:
        return 0;
    }
}

int TRVKM_GetMaxCryptoKeySize(TRVKM_CryptoAlgorithm algorithm)
{
    return KMCMS_GetMaxCryptoKeySize(algorithm);
}

TRVKM_BOOL KMCMS_IsKRBGenerationAllowed(TRVKM_CryptoAlgorithm)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK,
                        "KMCMS_IsKRBGenerationAllowed(TRVKM_CryptoAlgorithm)");
    return 0;
}

TRVKM_BOOL TRVKM_IsKRBGenerationAllowed(TRVKM_CryptoAlgorithm algorithm)
{
    return KMCMS_IsKRBGenerationAllowed(algorithm);
}
