#include "trvdirmanager.h"

#include "trvdirexception.h"
#include "trvpluginfactory.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvcms/src/trvdirmanager";

}  // namespace

TRVDIRManager::~TRVDIRManager() {}

int TRVDIRManager::validateConnection()
{
    return 1;
}

TRV_DEFINE_ROOT_IDENTITY(TRVDIRManager, "TRVDIRManager")

TRVDIRManager* TRVDIRManager::connectDIR(const TRVDIRConnectInfo::LDAP& connectInfo)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DIR, "connectDIR");
    // The factory gets the connect info as a TRVDIRConnectInfo::OBJECT pointer
    // and checks its class with isKindOf before it uses it.
    const TRVPluginRefusal refusal = {kSource, __LINE__, TRVDIR_ERR_INVALID_IMPL_LIBRARY, ""};
    return static_cast<TRVDIRManager*>(
        trvCallPluginFactory<TRVDIRException>("trvdirldap", "trvldap.dll",
                                                              static_cast<const TRVDIRConnectInfo::OBJECT*>(&connectInfo), refusal));
}
