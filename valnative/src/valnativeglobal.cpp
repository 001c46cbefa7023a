// The plug-in's one initialising unit: its static objects are made in the
// order they stand here and destroyed in the reverse order.
#include "valnativeglobal.h"

#include "trvcmsglobal.h"
#include "trvlibrarymanager.h"
#include "trvpkixvalidator.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvvalexception.h"

namespace {

const char kSource[] = "valnative/src/valnativeglobal";
const char kKey[] = "trvvalnative";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

}  // namespace

// Initialised with a constant, so it is already 0 when the constructor of a static object runs.
int32_t ValNativeGlobal::s_instances = 0;

ValNativeGlobal::ValNativeGlobal()
{
    if (s_instances != 0)
        throw TRVVALException(kSource, __LINE__, TRV_ERR_MULTIPLE_OBJECT_INSTANTIATION,
                              "Attempted to instantiate multiple instances of class ValNativeGlobal.");
    ++s_instances;
    init();
}

ValNativeGlobal::~ValNativeGlobal()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process. A
    // TRVException is traced if there is a default trace, anything else is dropped, and the count
    // goes down either way.
    try {
        fini();
    } catch (const TRVException& e) {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            e.trace(TRVTRACE_VAL, *trace);
    } catch (...) {
    }
    --s_instances;
}

void ValNativeGlobal::init()
{
    SCOPE("init");
    TRVLibraryManager::addLibEntry(kKey, libraryFunction);
}

void ValNativeGlobal::fini()
{
    SCOPE("fini");
    // Removal goes by function and not by kKey, so this must be the same pointer that init
    // registered.
    TRVLibraryManager::removeLibEntries(libraryFunction);
}

// The instance name decides which downcast is valid, so it is compared before either cast. Each
// result becomes a TRVValidator pointer before it turns into void*, and the caller must cast it
// back to exactly that type, since a derived pointer may hold a different address.
void* ValNativeGlobal::libraryFunction(void* args)
{
    SCOPE("libraryFunction");
    if (!args)
        throw TRVVALException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "args cannot be NULL");
    const auto* method = static_cast<const TRVVALMethod::OBJECT*>(args);
    const TRVString name = method->getInstanceName();
    if (name.compare(TRVVALMethod::X509::getClassName()) == 0)
        return static_cast<TRVValidator*>(new TRVNativeValidator(*static_cast<const TRVVALMethod::X509*>(method)));
    if (name.compare(TRVVALMethod::PKIX::getClassName()) == 0)
        return static_cast<TRVValidator*>(new TRVPKIXValidator(*static_cast<const TRVVALMethod::PKIX*>(method)));
    throw TRVVALException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "Invalid object passed through args");
}
