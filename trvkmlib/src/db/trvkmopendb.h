// The shape of an operation on an open key database, shared by the
// operations that take a database handle.
#ifndef TRVKMOPENDB_H
#define TRVKMOPENDB_H

#include "trvkmguard.h"

#include "trvdbmanager.h"

// The operations of a scope as one transaction of the database: no other
// thread's operation on the database (a password change included) comes
// between them, and they reach the files together.  A scope left without
// commit, by an exception, undoes them.  Inside one no database is
// connected, released or has a table enabled, and no other database's
// transaction is begun: that is done before it begins or after it ends.
class KMCMSTransaction {
public:
    explicit KMCMSTransaction(TRVDBManager& manager) : m_manager(manager), m_open(true)
    {
        m_manager.beginTransaction();
    }
    ~KMCMSTransaction()
    {
        if (!m_open)
            return;
        try {
            m_manager.rollbackTransaction();
        } catch (const TRVException& failure) {
            KMCMS_DumpException(failure);
        } catch (...) {
        }
    }
    KMCMSTransaction(const KMCMSTransaction&) = delete;
    KMCMSTransaction& operator=(const KMCMSTransaction&) = delete;

    // A commit that fails has undone the transaction.
    void commit()
    {
        m_open = false;
        m_manager.commitTransaction();
    }

private:
    TRVDBManager& m_manager;
    bool m_open;
};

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
// is not open 92; otherwise the body runs as one transaction of the
// database, with the handle's entry and the password the handle holds at
// its start, under the library's exception mapping.  A body that fails
// keeps what it stored.
template <class Body>
int KMCMS_OnOpenDbEntry(TRVKM_DB_HANDLE handle, bool argumentsGiven, Body body)
{
    if (handle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (!argumentsGiven)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMCMS_OnHeldDb(handle, [&](const KMCMSDBEntryHold& hold) {
        KMCMSTransaction transaction(*hold.manager());
        KMCMSPassword password;
        if (int rc = password.copyOf(hold.entry()))
            return rc;
        int rc = 0;
        try {
            rc = body(hold, *hold.manager(), static_cast<const char*>(password.text()));
        } catch (...) {
            // What the operation stored before it failed stays, as each of
            // its writes would alone.
            transaction.commit();
            throw;
        }
        transaction.commit();
        return rc;
    });
}

// The same for a body of the manager and the password alone.
template <class Body>
int KMCMS_OnOpenDb(TRVKM_DB_HANDLE handle, bool argumentsGiven, Body body)
{
    return KMCMS_OnOpenDbEntry(handle, argumentsGiven,
                               [&](const KMCMSDBEntryHold&, TRVDBManager& manager, const char* password) {
                                   return body(manager, password);
                               });
}

#endif
