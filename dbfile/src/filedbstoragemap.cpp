// The process-wide map of open table files: one storage per full path,
// with the number of connections that use it.
#include "filedbstorage.h"
#include "trvdbexception.h"

#include <map>

namespace {

const char SOURCE[] = "dbfile/src/filedbstoragemap";

struct FileMapEntry {
    FileDBStorage* storage;
    unsigned int count;
};

struct PathOrder {
    bool operator()(const TRVConstString& a, const TRVConstString& b) const { return a.compare(b) < 0; }
};

typedef std::map<TRVConstString, FileMapEntry, PathOrder> FileMap;

FileMap* s_fileMap = nullptr;

TRVMutex& fileMapMutex()
{
    static TRVMutex mutex;
    return mutex;
}

FileMap& fileMap()
{
    TRVMutexLocker lock(&fileMapMutex());
    if (s_fileMap == nullptr)
        s_fileMap = new FileMap;
    return *s_fileMap;
}

}  // namespace

FileDBStorage* FileDBStorage::connectFile(const TRVDBConnectInfo::FILE& connectInfo, const TRVConstString& fullPath,
                                          const TRVString& className)
{
    FileDBStorage* storage = findFileMap(fullPath);
    if (storage == nullptr)
        return nullptr;
    {
        // A password change replaces the storage's password under the
        // database's lock; a change still open is waited for.
        TRVMutexLocker lock(&storage->m_log->mutex());
        if (connectInfo.getLogicalDBPassword() != storage->m_connectInfo.getLogicalDBPassword())
            throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_INVALID_DB_PASSWORD, "");
    }
    if (connectInfo.getAccessMode() == TRVDBConnectInfo::ACCESSMODE_UPDATE &&
        storage->m_connectInfo.getAccessMode() != TRVDBConnectInfo::ACCESSMODE_UPDATE)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_LOCK_FAILED, "");
    insertFileMap(fullPath, storage, className);
    return storage;
}

// Each call on the map holds its own mutex, taken last and never held
// while anything else is locked: a copy of a manager, made under the
// database's lock, connects through the map without the connect mutex.
FileDBStorage* FileDBStorage::findFileMap(const TRVConstString& fullPath)
{
    TRVMutexLocker lock(&fileMapMutex());
    FileMap& map = fileMap();
    const FileMap::iterator entry = map.find(fullPath);
    return entry == map.end() ? nullptr : entry->second.storage;
}

void FileDBStorage::insertFileMap(const TRVConstString& fullPath, FileDBStorage* storage, const TRVString& className)
{
    TRVMutexLocker lock(&fileMapMutex());
    FileMap& map = fileMap();
    const FileMap::iterator entry = map.find(fullPath);
    if (entry == map.end()) {
        map.insert(std::make_pair(fullPath, FileMapEntry {storage, 1}));
        return;
    }
    if (entry->second.storage->getInstanceName() != className)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_OPEN_FAILED, "");
    ++entry->second.count;
}

unsigned int FileDBStorage::removeFileMap(const TRVConstString& fullPath)
{
    TRVMutexLocker lock(&fileMapMutex());
    FileMap& map = fileMap();
    const FileMap::iterator entry = map.find(fullPath);
    if (entry == map.end())
        return 0;
    if (entry->second.count != 1)
        return --entry->second.count;
    map.erase(entry);
    return 0;
}

bool FileDBStorage::dropShared(FileDBStorage*& storage)
{
    if (storage == nullptr)
        return true;
    TRVMutexLocker lock(&fileMapMutex());
    FileMap& map = fileMap();
    const FileMap::iterator entry = map.find(storage->getFileName());
    if (entry == map.end() || entry->second.storage != storage || entry->second.count < 2)
        return false;
    --entry->second.count;
    storage = nullptr;
    return true;
}

void FileDBStorage::deleteFileMap()
{
    TRVMutexLocker lock(&fileMapMutex());
    delete s_fileMap;
    s_fileMap = nullptr;
}
