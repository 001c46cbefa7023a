#include "filedbmanager.h"

#include "filedbtrace.h"
#include "trvdbexception.h"
#include "trvtracescope.h"

#include <climits>
#include <cstdint>

namespace {

const char SOURCE[] = "dbfile/src/filedbmanager";

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_DB, name)

template <class Storage>
Storage& tableOf(Storage* storage, int code)
{
    if (storage == nullptr)
        throw TRVDBException(SOURCE, __LINE__, code, "");
    return *storage;
}

// The call on the enabled table under the table's mutex.
template <class Storage, class Call>
auto locked(Storage* storage, int code, Call call) -> decltype(call(*storage))
{
    Storage& table = tableOf(storage, code);
    TRVMutexLocker lock(&table.getMutex());
    return call(table);
}

#define ON_KEY(expression) \
    locked(m_key, TRVDB_ERR_KEY_TABLE_NOT_ENABLED, [&](FileDBKeyStorage& table) { return expression; })
#define ON_KEY_PAIR(expression) \
    locked(m_keyPair, TRVDB_ERR_KEY_PAIR_TABLE_NOT_ENABLED, [&](FileDBKeyPairStorage& table) { return expression; })
#define ON_CRL(expression) \
    locked(m_crl, TRVDB_ERR_CRL_TABLE_NOT_ENABLED, [&](FileDBCRLStorage& table) { return expression; })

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
    if (record != nullptr)
        walk.advance();
    return record;
}

int32_t toInt32(long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_RANGE_EXCEEDED, "expiration time out of range");
    return static_cast<int32_t>(value);
}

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
    static TRVMutex mutex;
    return mutex;
}

FileDBManager::FileDBManager(const TRVDBConnectInfo::FILE& connectInfo)
    : m_connectInfo(connectInfo), m_key(nullptr), m_keyPair(nullptr), m_crl(nullptr), m_deleteOnDisconnect(0)
{
    SCOPE("FileDBManager::ctor");
    TRVMutexLocker lock(&connectMutex());
    const TRVString keyPath = pathOf(m_connectInfo.getKeyFileExtension());
    const TRVString keyPairPath = pathOf(m_connectInfo.getKeyPairFileExtension());
    const TRVString crlPath = pathOf(m_connectInfo.getCRLFileExtension());
    std::vector<TRVString> created;
    try {
        if (m_connectInfo.getConnectType() == TRVDBConnectInfo::CONNECTTYPE_CREATE) {
            requireUpdate();
            FileDBKeyStorage::newFile(m_connectInfo, TRVConstString(keyPath));
            created.push_back(keyPath);
            FileDBKeyPairStorage::newFile(m_connectInfo, TRVConstString(keyPairPath));
            created.push_back(keyPairPath);
            FileDBCRLStorage::newFile(m_connectInfo, TRVConstString(crlPath));
            created.push_back(crlPath);
        }
        connect(m_key, keyPath);
        connect(m_keyPair, keyPairPath);
        connect(m_crl, crlPath);
        if (m_key == nullptr && m_keyPair == nullptr && m_crl == nullptr)
            throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_OPEN_FAILED, "");
    } catch (...) {
        release(false);
        for (const TRVString& path : created)
            removeQuietly(path);
        throw;
    }
}

FileDBManager::FileDBManager(const FileDBManager& other)
    : TRVDBManager(other),
      m_connectInfo(other.m_connectInfo),
      m_key(nullptr),
      m_keyPair(nullptr),
      m_crl(nullptr),
      m_deleteOnDisconnect(other.m_deleteOnDisconnect)
{
    SCOPE("FileDBManager::ctor");
    TRVMutexLocker lock(&connectMutex());
    try {
        if (other.m_key != nullptr)
            m_key = FileDBKeyStorage::connectFile(m_connectInfo, other.m_key->getFileName());
        if (other.m_keyPair != nullptr)
            m_keyPair = FileDBKeyPairStorage::connectFile(m_connectInfo, other.m_keyPair->getFileName());
        if (other.m_crl != nullptr)
            m_crl = FileDBCRLStorage::connectFile(m_connectInfo, other.m_crl->getFileName());
    } catch (...) {
        release(false);
        throw;
    }
}

FileDBManager::~FileDBManager()
{
    SCOPE("FileDBManager::dtor");
    try {
        TRVMutexLocker lock(&connectMutex());
        release(m_deleteOnDisconnect != 0);
    } catch (const TRVException& failure) {
        traceDroppedFailure(failure);
    } catch (...) {
    }
}

void FileDBManager::release(bool deleteFiles)
{
    FileDBCRLStorage::disconnect(m_crl, deleteFiles);
    FileDBKeyPairStorage::disconnect(m_keyPair, deleteFiles);
    FileDBKeyStorage::disconnect(m_key, deleteFiles);
}

TRVString FileDBManager::pathOf(const TRVConstString& extension) const
{
    TRVString name(m_connectInfo.getName());
    name += TRVString(extension);
    TRVString full;
    FileDBBinaryFile::fullPathName(full, name);
    return full;
}

// A missing file leaves the table disabled; a file that is there but
// cannot be opened fails the connect.
template <class Storage>
void FileDBManager::connect(Storage*& table, const TRVString& path)
{
    try {
        table = Storage::connectFile(m_connectInfo, TRVConstString(path));
    } catch (const TRVDBException& failure) {
        traceDroppedFailure(failure);
        if (failure.getError() != TRVDB_ERR_DB_OPEN_FAILED)
            throw;
        if (FileDBBinaryFile::exists(TRVConstString(path)))
            throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_LOCK_FAILED, failure.getMessage());
    }
}

template <class Storage>
void FileDBManager::enable(Storage*& table, const TRVConstString& extension)
{
    if (table != nullptr)
        return;
    TRVMutexLocker lock(&connectMutex());
    const TRVString path = pathOf(extension);
    connect(table, path);
    if (table != nullptr)
        return;
    requireUpdate();
    Storage::newFile(m_connectInfo, TRVConstString(path));
    try {
        table = Storage::connectFile(m_connectInfo, TRVConstString(path));
    } catch (...) {
        removeQuietly(path);
        throw;
    }
}

void FileDBManager::requireUpdate() const
{
    if (m_connectInfo.getAccessMode() != TRVDBConnectInfo::ACCESSMODE_UPDATE)
        throw TRVDBException(SOURCE, __LINE__, TRV_ERR_NOT_SUPPORTED, "");
}

TRVDBManager* FileDBManager::duplicate() const
{
    SCOPE("duplicate");
    return new FileDBManager(*this);
}

FileDBIterator& FileDBManager::downcastIterator(TRVDBIterator& iterator, const TRVString& tableName)
{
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
    ON_KEY(table.insertRecord(record));
}

void FileDBManager::insertKeyPair(TRVASNKeyPairRecord& record)
{
    SCOPE("insertKeyPair");
    requireUpdate();
    ON_KEY_PAIR(table.insertRecord(record));
}

void FileDBManager::insertCRL(TRVASNCRLRecord& record)
{
    SCOPE("insertCRL");
    requireUpdate();
    ON_CRL(table.insertRecord(record));
}

void FileDBManager::updateKeyByIndex(KeyUniqueIndex index, TRVASNKeyRecord& record)
{
    SCOPE("updateKeyByIndex");
    requireUpdate();
    ON_KEY(table.updateRecordByIndex(index, record));
}

void FileDBManager::updateKeyPairByIndex(KeyPairUniqueIndex index, TRVASNKeyPairRecord& record)
{
    SCOPE("updateKeyPairByIndex");
    requireUpdate();
    ON_KEY_PAIR(table.updateRecordByIndex(index, record));
}

void FileDBManager::updateCRLByIndex(CRLUniqueIndex index, TRVASNCRLRecord& record)
{
    SCOPE("updateCRLByIndex");
    requireUpdate();
    ON_CRL(table.updateRecordByIndex(index, record));
}

unsigned int FileDBManager::deleteKeyByIndex(KeyUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteKeyByIndex");
    requireUpdate();
    return ON_KEY(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteKeyByIndex(KeyMultiIndex index, const asn_object& key)
{
    SCOPE("deleteKeyByIndex");
    requireUpdate();
    return ON_KEY(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteKeyPairByIndex(KeyPairUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteKeyPairByIndex");
    requireUpdate();
    return ON_KEY_PAIR(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteKeyPairByIndex(KeyPairMultiIndex index, const asn_object& key)
{
    SCOPE("deleteKeyPairByIndex");
    requireUpdate();
    return ON_KEY_PAIR(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteCRLByIndex(CRLUniqueIndex index, const asn_object& key)
{
    SCOPE("deleteCRLByIndex");
    requireUpdate();
    return ON_CRL(table.deleteRecordByIndex(index, key));
}

unsigned int FileDBManager::deleteCRLByIndex(CRLMultiIndex index, const asn_object& key)
{
    SCOPE("deleteCRLByIndex");
    requireUpdate();
    return ON_CRL(table.deleteRecordByIndex(index, key));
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
    enable(m_key, m_connectInfo.getKeyFileExtension());
}

void FileDBManager::enableKeyPair()
{
    SCOPE("enableKeyPair");
    enable(m_keyPair, m_connectInfo.getKeyPairFileExtension());
}

void FileDBManager::enableCRL()
{
    SCOPE("enableCRL");
    enable(m_crl, m_connectInfo.getCRLFileExtension());
}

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
    TRVMutexLocker lock(&table->getMutex());
    return table->getMajorVersion();
}

int FileDBManager::hasDBPasswordExpired() const
{
    SCOPE("hasDBPasswordExpired");
    FileDBStorage* table = first();
    if (table == nullptr)
        return 0;
    TRVMutexLocker lock(&table->getMutex());
    return table->hasPasswordExpired();
}

int32_t FileDBManager::getDBPasswordExpirationTime() const
{
    SCOPE("getDBPasswordExpirationTime");
    FileDBStorage* table = first();
    if (table == nullptr)
        return 0;
    TRVMutexLocker lock(&table->getMutex());
    return table->getPasswordExpirationTime();
}

void FileDBManager::setDBPasswordExpirationTime(long expirationTime)
{
    SCOPE("setDBPasswordExpirationTime");
    requireUpdate();
    const int32_t time = toInt32(expirationTime);
    for (FileDBStorage* table : enabled()) {
        TRVMutexLocker lock(&table->getMutex());
        table->setPasswordExpirationTime(time);
    }
}

void FileDBManager::setDBPassword(const r_buffer_t& oldPassword, const r_buffer_t& newPassword,
                                  long newExpirationTime)
{
    SCOPE("setDBPassword");
    requireUpdate();
    const int32_t time = toInt32(newExpirationTime);
    std::vector<std::pair<FileDBStorage*, int32_t> > changed;
    try {
        for (FileDBStorage* table : enabled()) {
            TRVMutexLocker lock(&table->getMutex());
            const int32_t before = table->getPasswordExpirationTime();
            table->setPassword(oldPassword, newPassword, time);
            changed.push_back(std::make_pair(table, before));
        }
    } catch (...) {
        // The tables changed so far go back to the old password.
        for (auto undo = changed.rbegin(); undo != changed.rend(); ++undo) {
            try {
                TRVMutexLocker lock(&undo->first->getMutex());
                undo->first->setPassword(newPassword, oldPassword, undo->second);
            } catch (const TRVException& failure) {
                traceDroppedFailure(failure);
            }
        }
        throw;
    }
    m_connectInfo.setLogicalDBPassword(newPassword);
}

TRVString FileDBManager::getDBLabel() const
{
    SCOPE("getDBLabel");
    FileDBStorage* table = first();
    if (table == nullptr)
        return TRVString();
    TRVMutexLocker lock(&table->getMutex());
    return table->getLabel();
}

void FileDBManager::setDBLabel(const TRVString& label)
{
    SCOPE("setDBLabel");
    requireUpdate();
    for (FileDBStorage* table : enabled()) {
        TRVMutexLocker lock(&table->getMutex());
        table->setLabel(label);
    }
}

void FileDBManager::deleteDBOnDisconnect()
{
    SCOPE("deleteDBOnDisconnect");
    requireUpdate();
    m_deleteOnDisconnect = 1;
}
