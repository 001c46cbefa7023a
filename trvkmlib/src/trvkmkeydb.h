// Helpers of the life-cycle and stash units: the names of a database's
// files and the connect information for the file store.
#ifndef TRVKMKEYDB_H
#define TRVKMKEYDB_H

#include "trvkmguard.h"

#include "trvdbconnectinfo.h"

struct KMCMSKeyDbNames {
    char full[TRVKM_MAX_FILENAME + 1];
    char base[TRVKM_MAX_FILENAME + 1];
    char extension[TRVKM_MAX_FILENAME + 1];
    char req[TRVKM_MAX_FILENAME + 1];
    char crl[TRVKM_MAX_FILENAME + 1];
};

bool KMCMS_FilePresent(const char* path);
// The full path, base name, extension and the request and CRL names.
int KMCMS_GetKeyDbNames(const char* name, KMCMSKeyDbNames& names);
TRVDBConnectInfo::FILE KMCMS_ConnectInfo(const KMCMSKeyDbNames& names, const char* password,
                                         TRVDBConnectInfo::ConnectType type);
// Opens and closes the database once: 0, or the code of the failure as it
// stands (a wrong password 16).
int KMCMS_ConnectKeyDbCode(const char* name, const char* password, unsigned char checkExpiry);

#endif
