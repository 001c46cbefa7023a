/*
 * Provides the validator base class and creates the native X.509 validator through a plugin
 * factory, with a refusal record describing the error to report.
 */
#include "trvvalidator.h"

#include "trvpluginfactory.h"
#include "trvtracescope.h"
#include "trvvalexception.h"

namespace {

const char kSource[] = "trvcms/src/trvvalidator";

}  // namespace

// Explicit instantiation, which places the container's member code in this unit.
template class TRVPtrContainer<TRVPrioritySet<TRVValidator*> >;

TRVValidator::TRVValidator()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVValidator::ctor");
}

TRVValidator::~TRVValidator()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVValidator::dtor");
}

TRV_DEFINE_ROOT_IDENTITY(TRVValidator, "TRVValidator")

TRVValidator* TRVValidator::create(const TRVVALMethod::X509& method)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "create");
    const TRVPluginRefusal refusal = {kSource, __LINE__, TRVVAL_ERR_INVALID_IMPL_LIBRARY,
                                      "Failed to create a native X509 validator."};
    // The method is handed over as a pointer to its OBJECT base, so the plugin must read it back
    // as that type.
    return static_cast<TRVValidator*>(trvCallPluginFactory<TRVVALException>(
        "trvvalnative", "trvchain.dll", static_cast<const TRVVALMethod::OBJECT*>(&method), refusal));
}
