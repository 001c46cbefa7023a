// Helpers of the life-cycle and stash units: the names of a database's
// files and the connect information for the file store.
#ifndef TRVKMKEYDB_H
#define TRVKMKEYDB_H

#include "trvkmguard.h"

#include "trvdbconnectinfo.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

struct KMCMSKeyDbNames {
    char full[TRVKM_MAX_FILENAME + 1];
    char base[TRVKM_MAX_FILENAME + 1];
    char extension[TRVKM_MAX_FILENAME + 1];
    char req[TRVKM_MAX_FILENAME + 1];
    char crl[TRVKM_MAX_FILENAME + 1];
    // The file store's write-ahead log beside the key file: the key file's
    // name followed by ".wal".
    char log[TRVKM_MAX_FILENAME + 5];
};

bool KMCMS_FilePresent(const char* path);
// The full path, base name, extension and the request and CRL names.
int KMCMS_GetKeyDbNames(const char* name, KMCMSKeyDbNames& names);
TRVDBConnectInfo::FILE KMCMS_ConnectInfo(const KMCMSKeyDbNames& names, const char* password,
                                         TRVDBConnectInfo::ConnectType type);
// Opens and closes the database once: 0, or the code of the failure as it
// stands (a wrong password 16, a database in use or not to be opened 6).
int KMCMS_ConnectKeyDbCode(const char* name, const char* password, unsigned char checkExpiry);
// KMCMS_DetectRealPassword keeping the manager that opened the database:
// while it lives, an open of the same files shares its tables instead of
// verifying them again.
int KMCMS_ResolvePassword(const char* name, const char* password, char* realPassword, unsigned int realPasswordSize,
                          std::unique_ptr<TRVDBManager>& opened);
// The same, keeping the manager on success.
int KMCMS_ConnectKeyDbManager(const char* name, const char* password, unsigned char checkExpiry,
                              std::unique_ptr<TRVDBManager>& manager);

// The files a create made (the three tables and the store's log), by
// identity, so that a failed create (or a later failed step of the
// operation that created them) removes exactly those and never a file
// another process put there meanwhile.
class KMCMSCreatedFiles {
public:
    explicit KMCMSCreatedFiles(const KMCMSKeyDbNames& names) : m_names(names) {}
    ~KMCMSCreatedFiles()
    {
        if (!m_kept)
            remove();
    }
    KMCMSCreatedFiles(const KMCMSCreatedFiles&) = delete;
    KMCMSCreatedFiles& operator=(const KMCMSCreatedFiles&) = delete;

    void note()
    {
        const char* paths[] = {m_names.full, m_names.req, m_names.crl, m_names.log};
        for (int i = 0; i < FILES; ++i)
            m_made[i] = stat(paths[i], &m_stat[i]) == 0;
    }
    void keep() { m_kept = true; }
    void remove()
    {
        const char* paths[] = {m_names.full, m_names.req, m_names.crl, m_names.log};
        for (int i = 0; i < FILES; ++i) {
            struct stat now;
            if (m_made[i] && stat(paths[i], &now) == 0 && now.st_dev == m_stat[i].st_dev &&
                now.st_ino == m_stat[i].st_ino)
                unlink(paths[i]);
            m_made[i] = false;
        }
        m_kept = true;
    }

private:
    static const int FILES = 4;
    const KMCMSKeyDbNames& m_names;
    bool m_made[FILES] = {false, false, false, false};
    struct stat m_stat[FILES];
    bool m_kept = false;
};

#endif
