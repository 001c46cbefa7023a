// The shape of an operation on an open key database, shared by the
// operations that take a database handle.
#ifndef TRVKMOPENDB_H
#define TRVKMOPENDB_H

#include "trvkmguard.h"

// The body runs with the handle's entry held, under the library's
// exception mapping; a handle that is not open gives 92.  For operations
// that check their own arguments first.
template <class Body>
int KMCMS_OnHeldDb(TRVKM_DB_HANDLE handle, Body body)
{
    return KMCMS_Guarded([&] {
        const KMCMSDBEntryHold hold(handle);
        if (hold.manager() == nullptr)
            return int(TRVKM_ERR_INVALID_DB_HANDLE);
        return body(hold);
    });
}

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
    return KMCMS_OnHeldDb(handle, [&](const KMCMSDBEntryHold& hold) {
        return body(*hold.manager(), DBList_getKeyDbPwd(hold.entry()));
    });
}

#endif
