// The file store double as a plug-in of its own, for programs that cannot
// install it themselves (run with LD_PRELOAD): it registers under the
// store's key before the real store could load.
#include "../memorydbmanager.h"
#include "trvcmsglobal.h"
#include "trvlibrarymanager.h"

namespace {

void* connect(void* argument)
{
    const auto* info = static_cast<const TRVDBConnectInfo::OBJECT*>(argument);
    if (info == nullptr || !info->isKindOf(TRVDBConnectInfo::FILE::getClassName()))
        return nullptr;
    return new kmtest::FakeStoreManager(*static_cast<const TRVDBConnectInfo::FILE*>(info));
}

class Registration {
public:
    Registration() { TRVLibraryManager::addLibEntry("trvdbfile", connect); }
    ~Registration()
    {
        try {
            TRVLibraryManager::removeLibEntries(connect);
        } catch (...) {
        }
    }
};

TRVCMSGlobal s_cmsGlobal;
Registration s_registration;

}  // namespace
