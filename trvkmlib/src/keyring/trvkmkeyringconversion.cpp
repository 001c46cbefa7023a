// Converting a key ring into a new key database and a key database into a
// key ring, private keys moved from one store's password to the other's.
#include "trvkmkeyringconvert.h"
#include "trvkminsert.h"
#include "trvkmkeydb.h"

#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnexception.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"

#include <ctime>
#include <memory>

namespace {

// Sixty days: what a converted store gets when its password had expired.
const long kRenewedLifetime = 5184000;

long convertedExpiry(long expiry)
{
    const long now = static_cast<long>(std::time(nullptr));
    return expiry != 0 && now >= expiry ? now + kRenewedLifetime : expiry;
}

// The database a conversion creates: closed when this goes, and its files
// removed unless the conversion completed.
class NewKeyDb {
public:
    NewKeyDb() : m_names(), m_created(m_names) {}
    ~NewKeyDb()
    {
        if (m_handle != 0)
            KMCMS_CloseKeyDb(m_handle);
    }
    NewKeyDb(const NewKeyDb&) = delete;
    NewKeyDb& operator=(const NewKeyDb&) = delete;

    int create(const char* name, const char* password, long expiry)
    {
        const int named = KMCMS_GetKeyDbNames(name, m_names);
        if (named != 0)
            return named;
        const int rc = KMCMS_CreateNewKeyDb(name, password, expiry, &m_handle);
        if (rc == 0)
            m_created.note();
        else
            m_created.keep();
        return rc;
    }
    TRVKM_DB_HANDLE handle() const { return m_handle; }
    void keep() { m_created.keep(); }

private:
    KMCMSKeyDbNames m_names;
    // Declared after the names it refers to and destroyed before them,
    // but after the destructor's body closed the database.
    KMCMSCreatedFiles m_created;
    TRVKM_DB_HANDLE m_handle = 0;
};

int kyr2kdb(const char* kyrFileName, const char* kyrPwd, const char* keyDbFileName, const char* keyDbPwd)
{
    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    TRVASNKeyPairRecordContainer keyPairs(OWNERSHIP_OWNED);
    TRVASNCRLRecordContainer crls(OWNERSHIP_OWNED);
    long expiry = 0;
    int rc = WEBDB_GetKyrRecords(kyrFileName, kyrPwd, &expiry, keys, keyPairs, crls);
    if (rc != 0)
        return rc;
    TRVASNKeyRecordContainer movedKeys(OWNERSHIP_OWNED);
    rc = KMCMS_UpdateKeysWithPasswd(movedKeys, keyDbPwd, keys, kyrPwd);
    if (rc != 0)
        return rc;
    NewKeyDb database;
    rc = database.create(keyDbFileName, keyDbPwd, convertedExpiry(expiry));
    if (rc != 0)
        return rc;
    rc = KMCMS_InsertKeyRecords(database.handle(), movedKeys, 0, 1, 1);
    if (rc == 0 && keyPairs.size() > 0) {
        TRVASNKeyPairRecordContainer movedPairs(OWNERSHIP_OWNED);
        rc = KMCMS_UpdateKeypairsWithPasswd(movedPairs, keyDbPwd, keyPairs, kyrPwd);
        if (rc == 0)
            rc = KMCMS_InsertKeyPairRecords(database.handle(), movedPairs);
    }
    if (rc == 0 && crls.size() > 0)
        rc = KMCMS_InsertCRLRecords(database.handle(), crls);
    if (rc == 0)
        database.keep();
    return rc;
}

// The connection's failure is reported with its own code (93 for a
// missing database, 16 for a wrong password).
TRVDBManager* connect(const char* name, const char* password)
{
    try {
        return KMCMS_ConnectKeyDb(name, password, 0);
    } catch (const TRVASNException& failure) {
        throw int(failure.getError());
    }
}

// Every record of one table, in table order.
template <class Record, class Container, class Next>
void readTable(TRVDBIterator* made, Container& records, Next next)
{
    std::unique_ptr<TRVDBIterator> iterator(made);
    if (!iterator)
        throw std::bad_alloc();
    while (Record* record = next(*iterator)) {
        std::unique_ptr<Record> owned(record);
        if (records.push_back(owned.get()) == 0)
            throw std::bad_alloc();
        owned.release();
    }
}

// The key records with the default key last, so that it becomes the key
// ring's first key element.
void readKeys(TRVDBManager& manager, TRVASNKeyRecordContainer& keys)
{
    std::unique_ptr<TRVASNKeyRecord> defaultKey(KMCMS_KeyDbGetDefaultKeyRec(manager));
    const TRVBuffer defaultDER = defaultKey ? TRVASNUtility::getDEREncoding(*defaultKey) : TRVBuffer();
    TRVASNKeyRecordContainer all(OWNERSHIP_OWNED);
    readTable<TRVASNKeyRecord>(manager.getKeyIterator(), all,
                               [&](TRVDBIterator& iterator) { return manager.getKeyNextRecord(iterator); });
    while (all.size() > 0) {
        std::unique_ptr<TRVASNKeyRecord> record(static_cast<TRVASNKeyRecord*>(all.pop_front()));
        if (defaultKey && TRVASNUtility::getDEREncoding(*record) == defaultDER)
            continue;
        if (keys.push_back(record.get()) == 0)
            throw std::bad_alloc();
        record.release();
    }
    if (defaultKey) {
        if (keys.push_back(defaultKey.get()) == 0)
            throw std::bad_alloc();
        defaultKey.release();
    }
}

int kdb2kyr(const char* keyDbFileName, const char* keyDbPwd, const char* kyrFileName, const char* kyrPwd)
{
    std::unique_ptr<TRVDBManager> manager(connect(keyDbFileName, keyDbPwd));
    const long expiry = manager->getDBPasswordExpirationTime();

    TRVASNKeyRecordContainer keys(OWNERSHIP_OWNED);
    readKeys(*manager, keys);
    TRVASNKeyRecordContainer movedKeys(OWNERSHIP_OWNED);
    int rc = KMCMS_UpdateKeysWithPasswd(movedKeys, kyrPwd, keys, keyDbPwd);
    if (rc != 0)
        return rc;

    // A database without a request or CRL table has none of them; a table
    // that is there but cannot be read fails the conversion rather than
    // leaving its records out of the key ring.
    TRVASNKeyPairRecordContainer keyPairs(OWNERSHIP_OWNED);
    if (manager->isKeyPairEnabled())
        readTable<TRVASNKeyPairRecord>(manager->getKeyPairIterator(), keyPairs, [&](TRVDBIterator& iterator) {
            return manager->getKeyPairNextRecord(iterator);
        });
    TRVASNKeyPairRecordContainer movedPairs(OWNERSHIP_OWNED);
    rc = KMCMS_UpdateKeypairsWithPasswd(movedPairs, kyrPwd, keyPairs, keyDbPwd);
    if (rc != 0)
        return rc;

    TRVASNCRLRecordContainer crls(OWNERSHIP_OWNED);
    if (manager->isCRLEnabled())
        readTable<TRVASNCRLRecord>(manager->getCRLIterator(), crls,
                                   [&](TRVDBIterator& iterator) { return manager->getCRLNextRecord(iterator); });

    return WEBDB_WriteX509RecordsToKyrFile(kyrFileName, kyrPwd, convertedExpiry(expiry), movedKeys, movedPairs,
                                           crls);
}

// The passwords of a conversion: the one that reads the existing store
// (of 9 or more characters resolved to the form that opens it, shorter
// ones copied) and the one of the store written (copied, cut to 128).
template <class Detect, class Operation>
int withPasswords(const char* from, const char* fromPassword, const char* to, const char* toPassword,
                  Detect detect, Operation operation)
{
    KMCMSPassword source;
    if (std::strlen(fromPassword) < 9) {
        source.copy(fromPassword);
    } else {
        const int resolved = detect(from, fromPassword, source.text(), KMCMSPassword::SIZE);
        if (resolved != 0)
            return resolved;
    }
    KMCMSPassword target;
    target.copy(toPassword);
    return operation(from, source.text(), to, target.text());
}

}  // namespace

int KMCMS_Kyr2Kdb(const char* kyrFileName, const char* kyrPwd, const char* keyDbFileName, const char* keyDbPwd)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_Kyr2Kdb()");
    if (kyrFileName == nullptr || kyrPwd == nullptr || keyDbFileName == nullptr || keyDbPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMCMS_Guarded([&] { return kyr2kdb(kyrFileName, kyrPwd, keyDbFileName, keyDbPwd); });
}

int KMCMS_Kdb2Kyr(const char* keyDbFileName, const char* keyDbPwd, const char* kyrFileName, const char* kyrPwd)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_Kdb2Kyr()");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr || kyrFileName == nullptr || kyrPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMCMS_Guarded([&] { return kdb2kyr(keyDbFileName, keyDbPwd, kyrFileName, kyrPwd); });
}

int TRVKM_Kyr2Kdb(const char* kyrFileName, const char* kyrPwd, const char* keyDbFileName, const char* keyDbPwd)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_Kyr2Kdb(const char * kyrFileName, const char * kyrPwd, const char* keyDbFileName, "
                        "const char* keyDbPwd)");
    if (kyrFileName == nullptr || kyrPwd == nullptr || keyDbFileName == nullptr || keyDbPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return withPasswords(kyrFileName, kyrPwd, keyDbFileName, keyDbPwd, WEBDB_DetectRealPassword, KMCMS_Kyr2Kdb);
}

int TRVKM_Kdb2Kyr(const char* keyDbFileName, const char* keyDbPwd, const char* kyrFileName, const char* kyrPwd)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_Kdb2Kyr(const char* keyDbFileName, const char* keyDbPwd, const char * kyrFileName, "
                        "const char * kyrPwd)");
    if (keyDbFileName == nullptr || keyDbPwd == nullptr || kyrFileName == nullptr || kyrPwd == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    // Before the password is looked at, so that a missing database is
    // reported as such whatever the password's length.
    if (!TRVKM_IsFilePresent(keyDbFileName))
        return TRVKM_ERR_KEYDB_NOT_EXIST;
    return withPasswords(keyDbFileName, keyDbPwd, kyrFileName, kyrPwd, KMCMS_DetectRealPassword, KMCMS_Kdb2Kyr);
}
