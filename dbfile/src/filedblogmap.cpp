// The process-wide map of open logs: one log per database, counted like
// the tables that share it.  The manager's connect mutex serialises opens
// and closes; the map's own mutex, taken last and held only for the map,
// lets a copy of an open manager share the log while it holds the
// database's lock.
#include "filedblog.h"

#include "filedbtrace.h"
#include "trvdbexception.h"

#include <cerrno>
#include <map>
#include <memory>

namespace {

// Passed with __LINE__ to the exceptions thrown below, so they name their place in this source.
const char SOURCE[] = "dbfile/src/filedblogmap";

// Outside the map's mutex an entry's count is at least 1, because disconnect erases the entry
// under the same lock that takes it to 0.
struct LogEntry {
    FileDBLog* log;
    unsigned int count;
};

// A function-local static is built on first use, so the mutex exists even for a caller running
// during static initialisation.
TRVMutex& logsMutex()
{
    static TRVMutex mutex;
    return mutex;
}

std::map<TRVString, LogEntry>& logs()
{
    static std::map<TRVString, LogEntry> map;
    return map;
}

}  // namespace

FileDBLog* FileDBLog::connect(const TRVConstString& path, const std::vector<TRVString>& tablePaths,
                              unsigned char accessMode)
{
    const TRVString key(path.data());
    {
        TRVMutexLocker lock(&logsMutex());
        const auto found = logs().find(key);
        if (found != logs().end()) {
            // A log opened read-only cannot serve a handle that wants to write, so the request
            // fails. The reverse is allowed: a read-only request simply joins an update log.
            if (accessMode == TRVDBConnectInfo::ACCESSMODE_UPDATE && !found->second.log->isUpdate())
                throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_LOCK_FAILED, "");
            ++found->second.count;
            return found->second.log;
        }
    }
    // Built without the map's mutex; the caller's connect mutex keeps a second open of the same
    // path away. The unique_ptr owns the log until release(), so a failing emplace destroys it.
    std::unique_ptr<FileDBLog> log(new FileDBLog(path, tablePaths, accessMode));
    TRVMutexLocker lock(&logsMutex());
    logs().emplace(key, LogEntry {log.get(), 1});
    return log.release();
}

// The log must not be null. Comparing the pointer as well as the path refuses a log that is no
// longer the one registered there.
FileDBLog* FileDBLog::share(FileDBLog* log)
{
    TRVMutexLocker lock(&logsMutex());
    const auto found = logs().find(TRVString(log->getPath().data()));
    if (found == logs().end() || found->second.log != log)
        throw TRVDBException(SOURCE, __LINE__, TRVDB_ERR_DB_NOT_OPENED, "");
    ++found->second.count;
    return log;
}

bool FileDBLog::dropShared(FileDBLog*& log)
{
    if (log == nullptr)
        return true;
    TRVMutexLocker lock(&logsMutex());
    const auto found = logs().find(TRVString(log->getPath().data()));
    // The last share is refused: a count of 2 drops to 1 here, but at 1 the caller keeps its
    // pointer and has to use disconnect.
    if (found == logs().end() || found->second.log != log || found->second.count < 2)
        return false;
    --found->second.count;
    log = nullptr;
    return true;
}

void FileDBLog::disconnect(FileDBLog*& log, bool removeFile)
{
    FileDBLog* gone = log;
    log = nullptr;
    if (gone == nullptr)
        return;
    // Copied because the log is deleted before its file is removed.
    const TRVString path(gone->getPath().data());
    {
        TRVMutexLocker lock(&logsMutex());
        const auto found = logs().find(path);
        if (found != logs().end() && found->second.log == gone && --found->second.count > 0)
            return;
        if (found != logs().end() && found->second.log == gone)
            logs().erase(found);
    }
    delete gone;
    if (removeFile) {
        try {
            if (FileDBBinaryFile::exists(TRVConstString(path)))
                FileDBBinaryFile::remove(TRVConstString(path));
        } catch (const TRVException& failure) {
            traceDroppedFailure(failure);
        }
    }
}

void FileDBLog::removeStale(const TRVConstString& path)
{
    {
        TRVMutexLocker lock(&logsMutex());
        // A log still open in this process is not stale, so its file stays.
        if (logs().count(TRVString(path.data())) != 0)
            return;
    }
    if (!FileDBBinaryFile::exists(path))
        return;
    FileDBBinaryFile::remove(path);
}
