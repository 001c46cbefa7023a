// The plug-in's one initialising unit: its static objects are made in the
// order they stand here and destroyed in the reverse order.
#include "krysoftwareglobal.h"

#include "randomdatagenutility.h"
#include "randomgenerator.h"
#include "softwarekryalgorithmfactory.h"
#include "trvcmsglobal.h"
#include "trvkryattachinfo.h"
#include "trvkryexception.h"
#include "trvlibrarymanager.h"
#include "trvtrace.h"
#include "trvtracescope.h"

namespace {

const char SOURCE[] = "krysoftware/src/krysoftwareglobal";
const char KEY[] = "krysoftware";

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

int32_t KRYSoftwareGlobal::s_instances = 0;
SoftwareKRYAlgorithmFactory* KRYSoftwareGlobal::s_defaultFactory = nullptr;

KRYSoftwareGlobal::KRYSoftwareGlobal()
{
    if (s_instances++ == 0)
        init();
}

KRYSoftwareGlobal::~KRYSoftwareGlobal()
{
    if (s_instances-- == 1) {
        try {
            fini();
        } catch (const TRVException& e) {
            if (TRVTrace::s_defaultTracePtr != nullptr)
                e.trace(TRVTRACE_KRY, *TRVTrace::s_defaultTracePtr);
        } catch (...) {
        }
    }
}

void KRYSoftwareGlobal::init()
{
    SCOPE("init");
    s_defaultFactory = new SoftwareKRYAlgorithmFactory(TRVKRYAttachInfo::SOFTWARE());
    TRVLibraryManager::addLibEntry(KEY, libraryFunction);
}

void KRYSoftwareGlobal::fini()
{
    SCOPE("fini");
    TRVLibraryManager::removeLibEntries(libraryFunction);
    delete s_defaultFactory;
    s_defaultFactory = nullptr;
}

void* KRYSoftwareGlobal::libraryFunction(void* args)
{
    SCOPE("libraryFunction");
    if (args == nullptr)
        return s_defaultFactory;
    const auto* info = static_cast<const TRVKRYAttachInfo::OBJECT*>(args);
    if (!info->isKindOf(TRVKRYAttachInfo::SOFTWARE::getClassName()))
        throw TRVKRYException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args is invalid");
    TRVKRYAlgorithmFactory* factory =
        new SoftwareKRYAlgorithmFactory(*static_cast<const TRVKRYAttachInfo::SOFTWARE*>(info));
    return factory;
}

// 1. the core stays initialised while the plug-in is loaded;
// 2. and 3. the random generator's mutex and holder (made empty; the first
//    request seeds it);
// 4. the registration.
static TRVCMSGlobal s_cmsGlobal;
static RandomGenerator& s_randomGenerator = RandomDataGenUtility::processGenerator();
static KRYSoftwareGlobal s_krySoftwareGlobal;
