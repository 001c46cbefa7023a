// The shape of an operation on an open key database, shared by the key
// insertion, deletion, import and export operations.
#ifndef TRVKMOPENDB_H
#define TRVKMOPENDB_H

#include "trvkmguard.h"

// A null handle gives 92, then missing arguments 58, then a handle that
// is not open 92; otherwise the body runs with the database and the
// password it was opened with, under the library's exception mapping.
template <class Body>
int KMCMS_OnOpenDb(TRVKM_DB_HANDLE handle, bool argumentsGiven, Body body)
{
    if (handle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (!argumentsGiven)
        return TRVKM_ERR_NULL_PARAMETER;
    KMCMSDBEntryHold hold(handle);
    TRVDBManager* manager = hold.manager();
    if (manager == nullptr)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    const char* password = DBList_getKeyDbPwd(hold.entry());
    return KMCMS_Guarded([&] { return body(*manager, password); });
}

#endif
