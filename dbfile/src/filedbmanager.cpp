/*
 * Runs a database made of up to three table files (keys, key pairs, CRLs) and one write-ahead log
 * that they share. Opening takes the connect mutex, connects the log, then the tables, and settles
 * what the log holds; closing goes the other way. Record reads run under the log's mutex and then
 * the table's mutex, while changes run inside a log transaction that is committed after the
 * table's mutex is released. Explicit transactions also stack the manager's password, so that
 * undoing one restores the password along with the files.
 */
#include "filedbmanager.h"

#include "filedbtrace.h"
#include "filedbtransaction.h"
#include "trvdbexception.h"
#include "trvtracescope.h"

#include <climits>
#include <cstdint>
#include <type_traits>

namespace {

const char SOURCE[] = "dbfile/src/filedbmanager";

// Declares a local named scope, so it can stand only once in a block and traces until that block
// ends.
#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, name)

// Turns a disabled table, held as a null pointer, into an exception with the caller's error code,
// before any lock is taken.
template <class Storage>
Storage& tableOf(Storage* storage, int code)
{
    if (storage == nullptr)
        throw TRVDBException(SOURCE, __LINE__, code, "");
    return *storage;
}

// The call on the enabled table under the database's lock and the table's
// mutex.
template <class Storage, class Call>
auto locked(FileDBLog* log, Storage* storage, int code, Call call) -> decltype(call(*storage))
{
    Storage& table = tableOf(storage, code);
    // The database's mutex always comes before the table's here. Code that takes both in the other
    // order could deadlock with these calls. Both are held until the result has been formed.
    TRVMutexLocker database(&log->mutex());
    TRVMutexLocker lock(&table.getMutex());
    return call(table);
}

// The same as one transaction.
template <class Storage, class Call>
auto changed(FileDBLog* log, Storage* storage, int code, Call call) -> decltype(call(*storage))
{
    Storage& table = tableOf(storage, code);
    // If the call throws, commit() is not reached. The transaction is declared outside the table
    // lock's block, so the table's mutex is free again by the time the commit runs.
    FileDBTransaction change(*log);
    if constexpr (std::is_void<decltype(call(table))>::value) {
        {
            TRVMutexLocker lock(&table.getMutex());
            call(table);
        }
        change.commit();
    } else {
        // The result has to be held across the commit, which a void call cannot do, hence the two
        // branches. A caller receives it only if the commit succeeds: when commit() throws, a
        // delete count is not returned.
        auto result = [&] {
            TRVMutexLocker lock(&table.getMutex());
            return call(table);
        }();
        change.commit();
        return result;
    }
}

// The expression is pasted into a lambda and must call its table by the name "table". Locals are
// captured by reference, which is fine because the lambda runs before the macro's statement ends.
#define ON_KEY(expression) \
    locked(m_log, m_key, TRVDB_ERR_KEY_TABLE_NOT_ENABLED, [&](FileDBKeyStorage& table) { return expression; })
#define ON_KEY_PAIR(expression)                                                                  \
    locked(m_log, m_keyPair, TRVDB_ERR_KEY_PAIR_TABLE_NOT_ENABLED,                                \
           [&](FileDBKeyPairStorage& table) { return expression; })
#define ON_CRL(expression) \
    locked(m_log, m_crl, TRVDB_ERR_CRL_TABLE_NOT_ENABLED, [&](FileDBCRLStorage& table) { return expression; })
// Unlike the ON_ macros these open a transaction, so every call that alters a table goes through
// them, after requireUpdate().
#define CHANGE_KEY(expression) \
    changed(m_log, m_key, TRVDB_ERR_KEY_TABLE_NOT_ENABLED, [&](FileDBKeyStorage& table) { return expression; })
#define CHANGE_KEY_PAIR(expression)                                                              \
    changed(m_log, m_keyPair, TRVDB_ERR_KEY_PAIR_TABLE_NOT_ENABLED,                               \
            [&](FileDBKeyPairStorage& table) { return expression; })
#define CHANGE_CRL(expression) \
    changed(m_log, m_crl, TRVDB_ERR_CRL_TABLE_NOT_ENABLED, [&](FileDBCRLStorage& table) { return expression; })

// The iterator carries the table's instance name, which downcastIterator later compares, so it
// works only with the table it was made for. The caller receives a newly allocated object.
template <class Storage>
TRVDBIterator* newIterator(Storage* storage, int code)
{
    return new FileDBIterator(TRVConstString(tableOf(storage, code).getInstanceName()));
}

// The next live record; the iterator moves past it.
template <class Storage>
typename Storage::Record* nextRecord(Storage& table, TRVDBIterator& iterator)
{
    FileDBIterator& walk = FileDBManager::downcastIterator(iterator, table.getInstanceName());
    typename Storage::Record* record = table.getRecordAt(walk);
    // At the end the record is null and the iterator is not advanced. If getRecordAt throws, it is
    // not advanced either, so a failed read does not skip a record.
    if (record != nullptr)
        walk.advance();
    return record;
}

// Where long has 64 bits, a value such as 2147483648 would change in the cast, so it is refused
// instead. Callers convert before they start a transaction, so a bad time changes nothing.
int32_t toInt32(long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_RANGE_EXCEEDED, "expiration time out of range");
    return static_cast<int32_t>(value);
}

// For cleanup while another exception is on its way: a failure to remove is traced and dropped, so
// that it does not replace the original error.
void removeQuietly(const TRVString& path)
{
    try {
        FileDBBinaryFile::remove(TRVConstString(path));
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    }
}

}  // namespace

TRV_DEFINE_IDENTITY(FileDBManager, TRVDBManager, "FileDBManager")

TRVMutex& FileDBManager::connectMutex()
{
    // One mutex for all managers in the process, because the maps of open files are process-wide
    // too.
    static TRVMutex mutex;
    return mutex;
}

FileDBManager::FileDBManager(const TRVDBConnectInfo::FILE& connectInfo)
    : m_connectInfo(connectInfo),
      m_log(nullptr),
      m_key(nullptr),
      m_keyPair(nullptr),
      m_crl(nullptr),
      m_deleteOnDisconnect(0)
{
    SCOPE("FileDBManager::ctor");
    // Declared outside the try block, so the mutex is still held while the catch block cleans up.
    TRVMutexLocker lock(&connectMutex());
    const TRVString keyPath = pathOf(m_connectInfo.getKeyFileExtension());
    const TRVString keyPairPath = pathOf(m_connectInfo.getKeyPairFileExtension());
    const TRVString crlPath = pathOf(m_connectInfo.getCRLFileExtension());
    // Holds only the files this call has made. If creating the key pair table fails, say because
    // it exists, just the key file is listed and removed, and the existing file is left alone.
    std::vector<TRVString> created;
    try {
        if (m_connectInfo.getConnectType() == TRVDBConnectInfo::CONNECTTYPE_CREATE) {
            requireUpdate();
            // The key table's creation removes a log a removed database left.
            FileDBKeyStorage::newFile(m_connectInfo, TRVConstString(keyPath));
            created.push_back(keyPath);
            FileDBKeyPairStorage::newFile(m_connectInfo, TRVConstString(keyPairPath));
            created.push_back(keyPairPath);
            FileDBCRLStorage::newFile(m_connectInfo, TRVConstString(crlPath));
            created.push_back(crlPath);
        }
        // The log first: its lock tells at once that another process holds
        // the database, whatever the password.
        m_log = FileDBLog::connect(TRVConstString(FileDBLog::pathFor(TRVConstString(keyPath))),
                                   {keyPath, keyPairPath, crlPath}, m_connectInfo.getAccessMode());
        connect(m_key, keyPath, FileDBLog::KEY_TABLE);
        connect(m_keyPair, keyPairPath, FileDBLog::KEY_PAIR_TABLE);
        connect(m_crl, crlPath, FileDBLog::CRL_TABLE);
        // A single missing table is tolerated, but a database with none of its three files is not
        // there at all. Later code can therefore count on at least one table being enabled.
        if (m_key == nullptr && m_keyPair == nullptr && m_crl == nullptr)
            throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_OPEN_FAILED, "");
        // What a killed process committed is in the tables from here on.
        m_log->settle();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // connected must be given back here. Files are deleted only if this call created them; a
        // failed open of an existing database keeps its files.
        release(!created.empty());
        for (const TRVString& path : created)
            removeQuietly(path);
        throw;
    }
}

// The copy takes its own share of the log and of each table the original has enabled. It starts
// with no transactions of its own, but inherits the delete-on-disconnect flag and the current
// password in the connect info.
FileDBManager::FileDBManager(const FileDBManager& other)
    : TRVDBManager(other),
      m_connectInfo(other.m_connectInfo),
      m_log(nullptr),
      m_key(nullptr),
      m_keyPair(nullptr),
      m_crl(nullptr),
      m_deleteOnDisconnect(other.m_deleteOnDisconnect)
{
    SCOPE("FileDBManager::ctor");
    // No connect mutex: the copy may be made under the database's lock
    // (inside a transaction), and opens take the connect mutex before that
    // lock.  What the copy shares, the original holds open; the maps guard
    // themselves.
    try {
        m_log = FileDBLog::share(other.m_log);
        if (other.m_key != nullptr)
            m_key = FileDBKeyStorage::connectFile(m_connectInfo, other.m_key->getFileName(), *m_log,
                                                  FileDBLog::KEY_TABLE);
        if (other.m_keyPair != nullptr)
            m_keyPair = FileDBKeyPairStorage::connectFile(m_connectInfo, other.m_keyPair->getFileName(), *m_log,
                                                          FileDBLog::KEY_PAIR_TABLE);
        if (other.m_crl != nullptr)
            m_crl = FileDBCRLStorage::connectFile(m_connectInfo, other.m_crl->getFileName(), *m_log,
                                                  FileDBLog::CRL_TABLE);
    } catch (...) {
        release(false);
        throw;
    }
}

FileDBManager::~FileDBManager()
{
    SCOPE("FileDBManager::dtor");
    try {
        // A transaction left open is undone.
        while (!m_transactions.empty())
            rollbackTransaction();
        // A handle that shares everything with another (a copy, which may
        // end under the database's lock) drops out without the connect
        // mutex; the last one takes it.
        if (m_deleteOnDisconnect == 0 && dropShared())
            return;
        TRVMutexLocker lock(&connectMutex());
        // Reached when the files are to be deleted or when this handle is the last on some table
        // or the log. Shares that dropShared() already gave up are null by now and are not counted
        // down twice.
        release(m_deleteOnDisconnect != 0);
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

// The tables go first because they were connected with a reference to the log. Null pointers are
// expected here, from disabled tables and from a constructor that failed halfway.
void FileDBManager::release(bool deleteFiles)
{
    FileDBCRLStorage::disconnect(m_crl, deleteFiles);
    FileDBKeyPairStorage::disconnect(m_keyPair, deleteFiles);
    FileDBKeyStorage::disconnect(m_key, deleteFiles);
    FileDBLog::disconnect(m_log, deleteFiles);
}

bool FileDBManager::dropShared()
{
    // Works on copies of the pointers, as the typed members cannot bind to a reference to the base
    // pointer. They are written back below, so a dropped table becomes null in the member too.
    FileDBStorage* tables[] = {m_crl, m_keyPair, m_key};
    bool all = true;
    for (FileDBStorage*& table : tables)
        all = FileDBStorage::dropShared(table) && all;
    m_crl = static_cast<FileDBCRLStorage*>(tables[0]);
    m_keyPair = static_cast<FileDBKeyPairStorage*>(tables[1]);
    m_key = static_cast<FileDBKeyStorage*>(tables[2]);
    // The log only with every table: a table another handle still holds
    // needs this handle's share of the log until it closes.
    return all && FileDBLog::dropShared(m_log);
}

// The extension is appended to the database's name before the full path is made, so the three
// tables differ only in their extensions.
TRVString FileDBManager::pathOf(const TRVConstString& extension) const
{
    TRVString name(m_connectInfo.getName());
    name += TRVString(extension);
    TRVString full;
    FileDBBinaryFile::fullPathName(full, name);
    return full;
}

// A missing file leaves the table disabled; a file that is there but
// cannot be opened (held by another process, not readable as a table)
// fails the connect with the reason.
template <class Storage>
void FileDBManager::connect(Storage*& table, const TRVString& path, int role)
{
    try {
        table = Storage::connectFile(m_connectInfo, TRVConstString(path), *m_log, role);
    } catch (const TRVDBException& failure) {
        traceDroppedFailure(failure);
        // Only the pair "open failed" and "no such file" counts as a missing table. A wrong
        // password, for example, is rethrown if it arrives under another error code, and so is any
        // failed open of a file that exists.
        if (failure.getError() != TRVDB_ERR_DB_OPEN_FAILED || FileDBBinaryFile::exists(TRVConstString(path)))
            throw;
    }
}

template <class Storage>
void FileDBManager::enable(Storage*& table, const TRVConstString& extension, int role)
{
    // Enabling an enabled table does nothing, and does not even take the connect mutex.
    if (table != nullptr)
        return;
    TRVMutexLocker lock(&connectMutex());
    const TRVString path = pathOf(extension);
    // An existing file is opened first, and only a missing one is created. That is why
    // requireUpdate() comes after this: a read-only handle may enable a table that is there, but
    // not make one.
    connect(table, path, role);
    if (table != nullptr)
        return;
    requireUpdate();
    Storage::newFile(m_connectInfo, TRVConstString(path));
    try {
        table = Storage::connectFile(m_connectInfo, TRVConstString(path), *m_log, role);
    } catch (...) {
        // The file was made a moment ago by this call, so removing it returns the disk to where it
        // was. The table pointer has not been assigned and stays null.
        removeQuietly(path);
        throw;
    }
}

void FileDBManager::requireUpdate() const
{
    // Called first by the changing methods, so a read-only handle gets "not supported" even when
    // the table in question is also disabled.
    if (m_connectInfo.getAccessMode() != TRVDBConnectInfo::ACCESSMODE_UPDATE)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_NOT_SUPPORTED, "");
}

TRVDBManager* FileDBManager::duplicate() const
{
    SCOPE("duplicate");
    // The caller owns the copy, which must be deleted to give its shares back.
    return new FileDBManager(*this);
}

FileDBIterator& FileDBManager::downcastIterator(TRVDBIterator& iterator, const TRVString& tableName)
{
    // The class check has to precede the static_cast, which tests nothing itself. The name check
    // then refuses an iterator made for another table.
    if (!iterator.isKindOf(FileDBIterator::getClassName()))
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "iter is invalid - wrong type");
    FileDBIterator& walk = static_cast<FileDBIterator&>(iterator);
    if (walk.getTableName().compare(tableName) != 0)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "iter is invalid - wrong table");
    return walk;
}

TRVDBIterator* FileDBManager::getKeyIterator()
{
    SCOPE("getKeyIterator");
    // No lock is taken: creating an iterator reads only the table's instance name, not its
    // records.
    return newIterator(m_key, TRVDB_ERR_KEY_TABLE_NOT_ENABLED);
}

TRVDBIterator* FileDBManager::getKeyPairIterator()
{
    SCOPE("getKeyPairIterator");
    return newIterator(m_keyPair, TRVDB_ERR_KEY_PAIR_TABLE_NOT_ENABLED);
}

TRVDBIterator* FileDBManager::getCRLIterator()
{
    SCOPE("getCRLIterator");
    return newIterator(m_crl, TRVDB_ERR_CRL_TABLE_NOT_ENABLED);
}

TRVASNKeyRecord* FileDBManager::getKeyNextRecord(TRVDBIterator& iterator)
{
    SCOPE("getKeyNextRecord");
    // Locks are held for one step at a time, not for the whole walk, so other threads may change
    // the table between two calls.
    return ON_KEY(nextRecord(table, iterator));
}

TRVASNKeyPairRecord* FileDBManager::getKeyPairNextRecord(TRVDBIterator& iterator)
{
    SCOPE("getKeyPairNextRecord");
    return ON_KEY_PAIR(nextRecord(table, iterator));
}

TRVASNCRLRecord* FileDBManager::getCRLNextRecord(TRVDBIterator& iterator)
{
    SCOPE("getCRLNextRecord");
    return ON_CRL(nextRecord(table, iterator));
}

TRVASNKeyRecord* FileDBManager::getKeyByIndex(KeyUniqueIndex index, const asn_object& key)
{
    SCOPE("getKeyByIndex");
    // The index type picks the overload: a unique index yields one record, while a multi index, as
    // in the next method, yields a container.
    return ON_KEY(table.getRecordByIndex(index, key));
}

TRVASNKeyRecordContainer* FileDBManager::getKeyByIndex(KeyMultiIndex index, const asn_object& key)
{
    SCOPE("getKeyByIndex");
    return ON_KEY(table.getRecordByIndex(index, key));
}

TRVASNKeyPairRecord* FileDBManager::getKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key)
{
    SCOPE("getKeyPairByIndex");
    return ON_KEY_PAIR(table.getRecordByIndex(index, key));
}

TRVASNKeyPairRecordContainer* FileDBManager::getKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key)
{
    SCOPE("getKeyPairByIndex");
    return ON_KEY_PAIR(table.getRecordByIndex(index, key));
}

TRVASNCRLRecord* FileDBManager::getCRLByIndex(CRLUniqueIndex index, const asn_object& key)
{
    SCOPE("getCRLByIndex");
    return ON_CRL(table.getRecordByIndex(index, key));
}

TRVASNCRLRecordContainer* FileDBManager::getCRLByIndex(CRLMultiIndex index, const asn_object& key)
{
    SCOPE("getCRLByIndex");
    return ON_CRL(table.getRecordByIndex(index, key));
}

unsigned int FileDBManager::getKeyCountByIndex(KeyUniqueIndex index, const asn_object& key)
{
    SCOPE("getKeyCountByIndex");
    return ON_KEY(table.getRecordCountByIndex(index, key));
}

unsigned int FileDBManager::getKeyCountByIndex(KeyMultiIndex index, const asn_object& key)
{
    SCOPE("getKeyCountByIndex");
    return ON_KEY(table.getRecordCountByIndex(index, key));
}

unsigned int FileDBManager::getKeyPairCountByIndex(KeyPairUniqueIndex index, const asn_object& key)
{
    SCOPE("getKeyPairCountByIndex");
    return ON_KEY_PAIR(table.getRecordCountByIndex(index, key));
}

unsigned int FileDBManager::getKeyPairCountByIndex(KeyPairMultiIndex index, const asn_object& key)
{
    SCOPE("getKeyPairCountByIndex");
    return ON_KEY_PAIR(table.getRecordCountByIndex(index, key));
}

unsigned int FileDBManager::getCRLCountByIndex(CRLUniqueIndex index, const asn_object& key)
{
    SCOPE("getCRLCountByIndex");
    return ON_CRL(table.getRecordCountByIndex(index, key));
}

unsigned int FileDBManager::getCRLCountByIndex(CRLMultiIndex index, const asn_object& key)
{
    SCOPE("getCRLCountByIndex");
    return ON_CRL(table.getRecordCountByIndex(index, key));
}

void FileDBManager::insertKey(TRVASNKeyRecord& record)
{
    SCOPE("insertKey");
    requireUpdate();
    // Forms a transaction of its own. Inside beginTransaction() it is one more level on the same
    // log.
    CHANGE_KEY(table.insertRecord(record));
}

void FileDBManager::insertKeyPair(TRVASNKeyPairRecord& record)
{
    SCOPE("insertKeyPair");
    requireUpdate();
    CHANGE_KEY_PAIR(table.insertRecord(record));
}

void FileDBManager::insertCRL(TRVASNCRLRecord& record)
{
    SCOPE("insertCRL");
    requireUpdate();
    CHANGE_CRL(table.insertRecord(record));
}

void FileDBManager::updateKeyByIndex(KeyUniqueIndex index, TRVASNKeyRecord& record)
{
    SCOPE("updateKeyByIndex");
    requireUpdate();
    CHANGE_KEY(table.updateRecordByIndex(index, record));
}

void FileDBManager::updateKeyPairByIndex(KeyPairUniqueIndex index, TRVASNKeyPairRecord& record)
{
    SCOPE("updateKeyPairByIndex");
    requireUpdate();
    CHANGE_KEY_PAIR(table.updateRecordByIndex(index, record));
}

void FileDBManager::updateCRLByIndex(CRLUniqueIndex index, TRVASNCRLRecord& record)
{
    SCOPE("updateCRLByIndex");
    requireUpdate();
    CHANGE_CRL(table.updateRecordByIndex(index, record));
}

unsigned int FileDBManager::deleteKeyByIndex(KeyUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteKeyByIndex");
    requireUpdate();
    // The count comes back through the non-void branch of changed(), so it is returned only after
    // the commit.
    return CHANGE_KEY(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteKeyByIndex(KeyMultiIndex index, const asn_object& key)
{
    SCOPE("deleteKeyByIndex");
    requireUpdate();
    return CHANGE_KEY(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteKeyPairByIndex");
    requireUpdate();
    return CHANGE_KEY_PAIR(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key)
{
    SCOPE("deleteKeyPairByIndex");
    requireUpdate();
    return CHANGE_KEY_PAIR(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteCRLByIndex(CRLUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteCRLByIndex");
    requireUpdate();
    return CHANGE_CRL(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteCRLByIndex(CRLMultiIndex index, const asn_object& key)
{
    SCOPE("deleteCRLByIndex");
    requireUpdate();
    return CHANGE_CRL(table.deleteRecordByIndex(index, key));
}

bool FileDBManager::getKeyChangeCount(uint64_t& count) const
{
    // Reads the count with neither the log's mutex nor the table's taken here, unlike the record
    // calls.
    return m_key != nullptr && m_key->getChangeCount(count);
}

// The header's slot count: appends raise it, and whatever lowers it
// (purge, resize, undo) raises the change count.
bool FileDBManager::getKeyAppendCount(uint64_t& count) const
{
    if (m_key == nullptr)
        return false;
    // Only the table's mutex is taken, not the log's as in ON_KEY. It keeps the header from being
    // read while another thread changes it under that mutex.
    TRVMutexLocker lock(&m_key->getMutex());
    count = m_key->getHeader().getRecordsAllocated();
    return true;
}

bool FileDBManager::getKeyDERByIndex(KeyUniqueIndex index, const asn_object& key, TRVBuffer& der)
{
    SCOPE("getKeyDERByIndex");
    // A disabled key table throws here instead of giving false; true means the call went through
    // without an exception.
    ON_KEY(table.getRecordDERByIndex(index, key, der));
    return true;
}

bool FileDBManager::getKeyDERByIndexKey(KeyUniqueIndex index, const r_buffer_t& indexKey, TRVBuffer& der)
{
    SCOPE("getKeyDERByIndexKey");
    // Record ids are not looked up by index key, so false tells the caller to use another way.
    // This is decided before the table is examined, even if it is disabled.
    if (index == KEY_RECORD_ID)
        return false;
    ON_KEY(table.getRecordDERByIndexKey(index, indexKey, der));
    return true;
}

bool FileDBManager::getKeyIndexKey(KeyMultiIndex index, const asn_object& value, TRVBuffer& indexKey)
{
    SCOPE("getKeyIndexKey");
    // False, not an exception, for a disabled table, and indexKey is left as it was. The key
    // produced here is the form getKeyCountByIndexKey takes.
    if (m_key == nullptr)
        return false;
    indexKey = ON_KEY(table.getIndexKey(index, value));
    return true;
}

bool FileDBManager::getKeyCountByIndexKey(KeyMultiIndex index, const r_buffer_t& indexKey, unsigned int& count)
{
    SCOPE("getKeyCountByIndexKey");
    if (m_key == nullptr)
        return false;
    count = ON_KEY(table.getRecordCountByIndexKey(index, indexKey));
    return true;
}

int FileDBManager::isKeyEnabled() const
{
    return m_key != nullptr;
}

int FileDBManager::isKeyPairEnabled() const
{
    return m_keyPair != nullptr;
}

int FileDBManager::isCRLEnabled() const
{
    return m_crl != nullptr;
}

void FileDBManager::enableKey()
{
    SCOPE("enableKey");
    enable(m_key, m_connectInfo.getKeyFileExtension(), FileDBLog::KEY_TABLE);
}

void FileDBManager::enableKeyPair()
{
    SCOPE("enableKeyPair");
    enable(m_keyPair, m_connectInfo.getKeyPairFileExtension(), FileDBLog::KEY_PAIR_TABLE);
}

void FileDBManager::enableCRL()
{
    SCOPE("enableCRL");
    enable(m_crl, m_connectInfo.getCRLFileExtension(), FileDBLog::CRL_TABLE);
}

// The order is key, key pair, CRL. Password and label setters write to every enabled table, so the
// getters can ask just this one.
FileDBStorage* FileDBManager::first() const
{
    if (isKeyEnabled())
        return m_key;
    if (isKeyPairEnabled())
        return m_keyPair;
    return isCRLEnabled() ? m_crl : nullptr;
}

std::vector<FileDBStorage*> FileDBManager::enabled() const
{
    std::vector<FileDBStorage*> tables;
    // The casts give the list one element type. Disabled tables are left out, so callers need no
    // null check.
    for (FileDBStorage* table : {static_cast<FileDBStorage*>(m_key), static_cast<FileDBStorage*>(m_keyPair),
                                 static_cast<FileDBStorage*>(m_crl)})
        if (table != nullptr)
            tables.push_back(table);
    return tables;
}

unsigned char FileDBManager::getDBVersion() const
{
    SCOPE("getDBVersion");
    FileDBStorage* table = first();
    if (table == nullptr)
        return 0;
    // The table is known not to be null, so the error code 0 is never thrown.
    return locked(m_log, table, 0, [](FileDBStorage& t) { return t.getMajorVersion(); });
}

int FileDBManager::hasDBPasswordExpired() const
{
    SCOPE("hasDBPasswordExpired");
    FileDBStorage* table = first();
    if (table == nullptr)
        return 0;
    return locked(m_log, table, 0, [](FileDBStorage& t) { return t.hasPasswordExpired() ? 1 : 0; });
}

int32_t FileDBManager::getDBPasswordExpirationTime() const
{
    SCOPE("getDBPasswordExpirationTime");
    FileDBStorage* table = first();
    if (table == nullptr)
        return 0;
    return locked(m_log, table, 0, [](FileDBStorage& t) { return t.getPasswordExpirationTime(); });
}

void FileDBManager::setDBPasswordExpirationTime(long expirationTime)
{
    SCOPE("setDBPasswordExpirationTime");
    requireUpdate();
    const int32_t time = toInt32(expirationTime);
    // One transaction spans all tables, while each table's mutex is held only for its own turn. No
    // two table mutexes are therefore held together in this loop.
    FileDBTransaction change(*m_log);
    for (FileDBStorage* table : enabled()) {
        TRVMutexLocker lock(&table->getMutex());
        table->setPasswordExpirationTime(time);
    }
    change.commit();
}

void FileDBManager::setDBPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword,
                                  long newExpirationTime)
{
    SCOPE("setDBPassword");
    requireUpdate();
    const int32_t time = toInt32(newExpirationTime);
    // Every table or none, in the process and on disk.
    FileDBTransaction change(*m_log);
    for (FileDBStorage* table : enabled()) {
        TRVMutexLocker lock(&table->getMutex());
        table->setPassword(oldPassword, newPassword, time);
    }
    change.commit();
    // Comes after the commit, so a wrong old password or a failed commit leaves the manager with
    // the password the files still use. Tables enabled later and copies of the manager open with
    // this value.
    m_connectInfo.setLogicalDBPassword(newPassword);
}

TRVString FileDBManager::getDBLabel() const
{
    SCOPE("getDBLabel");
    FileDBStorage* table = first();
    if (table == nullptr)
        return TRVString();
    return locked(m_log, table, 0, [](FileDBStorage& t) { return t.getLabel(); });
}

void FileDBManager::setDBLabel(const TRVString& label)
{
    SCOPE("setDBLabel");
    requireUpdate();
    FileDBTransaction change(*m_log);
    for (FileDBStorage* table : enabled()) {
        TRVMutexLocker lock(&table->getMutex());
        table->setLabel(label);
    }
    change.commit();
}

void FileDBManager::deleteDBOnDisconnect()
{
    SCOPE("deleteDBOnDisconnect");
    requireUpdate();
    // Only sets a flag for the destructor, which then skips dropShared() and releases with
    // deletion. Copies made from now on inherit it; those made earlier do not.
    m_deleteOnDisconnect = 1;
}

void FileDBManager::beginTransaction()
{
    SCOPE("beginTransaction");
    // The log's level is opened first and taken back if the password cannot be stored, so the log
    // and m_transactions stay equally deep.
    m_log->begin();
    try {
        // Begin under password A, change it to B, and a rollback puts A back. With nesting, each
        // level restores the password that was current at its own start.
        m_transactions.push_back(m_connectInfo.getLogicalDBPassword());
    } catch (...) {
        m_log->rollback();
        throw;
    }
}

void FileDBManager::commitTransaction()
{
    SCOPE("commitTransaction");
    // The entry is popped before the commit, so the level is over for the manager whether the
    // commit succeeds or throws.
    const TRVBuffer password = endTransaction();
    try {
        m_log->commit();
    } catch (...) {
        // Undone: the manager's password is the one the files keep.
        m_connectInfo.setLogicalDBPassword(r_buffer_t(password.getValue(), password.getLength()));
        throw;
    }
}

void FileDBManager::rollbackTransaction()
{
    SCOPE("rollbackTransaction");
    const TRVBuffer password = endTransaction();
    // Restored before the log is rolled back, so the old password is in place even if that
    // rollback throws.
    m_connectInfo.setLogicalDBPassword(r_buffer_t(password.getValue(), password.getLength()));
    m_log->rollback();
}

TRVBuffer FileDBManager::endTransaction()
{
    if (m_transactions.empty())
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "no transaction");
    // A copy, since pop_back() destroys the stored entry. With no transaction open, the check
    // above throws before the log is touched.
    const TRVBuffer password = m_transactions.back();
    m_transactions.pop_back();
    return password;
}
