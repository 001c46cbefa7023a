/*
 * Gives the database manager base its plain behaviour and opens file databases through a plug-in
 * factory. The transaction calls do nothing here, and the key queries return false.
 */
#include "trvdbmanager.h"

#include "trvdbexception.h"
#include "trvpluginfactory.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvcms/src/trvdbmanager";

}  // namespace

TRVDBManager::~TRVDBManager() {}

void TRVDBManager::beginTransaction() {}

void TRVDBManager::commitTransaction() {}

// Nothing is undone here, so code that runs on this version cannot count on a rollback to restore
// earlier records.
void TRVDBManager::rollbackTransaction() {}

// False means that no count was delivered. The output argument stays untouched, so test the result
// before reading it; the key queries below follow the same rule.
bool TRVDBManager::getKeyChangeCount(uint64_t&) const
{
    return false;
}

bool TRVDBManager::getKeyDERByIndex(KeyUniqueIndex, const asn_object&, TRVBuffer&)
{
    return false;
}

bool TRVDBManager::getKeyDERByIndexKey(KeyUniqueIndex, const r_buffer_t&, TRVBuffer&)
{
    return false;
}

bool TRVDBManager::getKeyAppendCount(uint64_t&) const
{
    return false;
}

bool TRVDBManager::getKeyIndexKey(KeyMultiIndex, const asn_object&, TRVBuffer&)
{
    return false;
}

bool TRVDBManager::getKeyCountByIndexKey(KeyMultiIndex, const r_buffer_t&, unsigned int&)
{
    return false;
}

TRV_DEFINE_ROOT_IDENTITY(TRVDBManager, "TRVDBManager")

TRVDBManager* TRVDBManager::connectDB(const TRVDBConnectInfo::FILE& connectInfo)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "connectDB");
    // The factory gets the connect info as a TRVDBConnectInfo::OBJECT pointer
    // and checks its class with isKindOf before it uses it.
    const TRVPluginRefusal refusal = {kSource, __LINE__, TRVDB_ERR_INVALID_IMPL_LIBRARY, ""};
    // The cast does not check the result, so the plug-in has to return a pointer to a
    // TRVDBManager.
    return static_cast<TRVDBManager*>(
        trvCallPluginFactory<TRVDBException>("trvdbfile", "trvstore.dll",
                                                             static_cast<const TRVDBConnectInfo::OBJECT*>(&connectInfo), refusal));
}
