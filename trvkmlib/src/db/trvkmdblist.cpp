// The open-database list: a singly linked list of {entry, next} nodes that
// ends in an empty sentinel node, guarded by one mutex-table handle.
//
// Entries are counted.  The list holds one reference while it lists an
// entry and each lookup one more until its holder releases it, so closing
// a handle that another thread is using unlists it at once and leaves the
// manager to the last holder.  Handles come from a counter: never 0, never
// reused.
#include "trvkmguard.h"
#include "trvkmissuercache.h"
#include "trvkmkeyitemcache.h"
#include "trvkmrequest.h"

#include "trvatomic.h"
#include "trvdbmanager.h"

#include <limits>
#include <new>

struct DBList_Entry {
    TRVKM_DB_HANDLE handle;
    char* keyDbFileName;
    char* reqDbFileName;
    char* crlDbFileName;
    char* password;
    int32_t expireTime;
    unsigned char reqPresent;
    unsigned char crlPresent;
    TRVDBManager* manager;
    // Null when it could not be made: lookups then decode every record.
    KMCMSKeyItemCache* keyItems;
    // Null when it could not be made: validations then read every issuer.
    KMCMSIssuerCache* issuers;
    int32_t references;
};

namespace {

struct Node {
    DBList_Entry* entry;
    Node* next;
};

Node* s_head = nullptr;
Node* s_tail = nullptr;
unsigned int s_listMutex = 0;
TRVKM_DB_HANDLE s_lastHandle = 0;

class ListLock {
public:
    ListLock() { TRVKM_RequestMutex(s_listMutex); }
    ~ListLock() { TRVKM_ReleaseMutex(s_listMutex); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

Node* newNode()
{
    Node* node = static_cast<Node*>(TRVKM_Malloc(sizeof(Node)));
    if (node != nullptr) {
        node->entry = nullptr;
        node->next = nullptr;
    }
    return node;
}

void freeText(char* text, bool secret)
{
    if (text != nullptr && secret)
        explicit_bzero(text, std::strlen(text));
    TRVKM_Free(text);
}

// Frees the entry's copies; the manager only when the entry owns it.
void freeEntry(DBList_Entry* entry, bool withManager)
{
    if (entry == nullptr)
        return;
    freeText(entry->password, true);
    freeText(entry->keyDbFileName, false);
    freeText(entry->reqDbFileName, false);
    freeText(entry->crlDbFileName, false);
    delete entry->keyItems;
    delete entry->issuers;
    if (withManager) {
        try {
            delete entry->manager;
        } catch (const TRVException& failure) {
            KMCMS_DumpException(failure);
        } catch (...) {
        }
    }
    TRVKM_Free(entry);
}

DBList_Entry* newEntry(const char* keyDbFileName, const char* password, int32_t expireTime,
                       const char* reqDbFileName, const char* crlDbFileName, unsigned char reqPresent,
                       unsigned char crlPresent, TRVDBManager* manager)
{
    DBList_Entry* entry = static_cast<DBList_Entry*>(TRVKM_Calloc(1, sizeof(DBList_Entry)));
    if (entry == nullptr)
        return nullptr;
    entry->keyDbFileName = TRVKM_Strdup(keyDbFileName);
    entry->reqDbFileName = TRVKM_Strdup(reqDbFileName);
    entry->crlDbFileName = TRVKM_Strdup(crlDbFileName);
    // A full-size password buffer, so that a password change can rewrite
    // it in place (under the list lock, as every copy of it is taken)
    // while other threads hold the entry.
    entry->password = static_cast<char*>(TRVKM_Calloc(1, TRVKM_MAX_PASSWORD + 1));
    if (entry->password != nullptr)
        std::strncpy(entry->password, password, TRVKM_MAX_PASSWORD);
    if (!entry->keyDbFileName || !entry->reqDbFileName || !entry->crlDbFileName || !entry->password) {
        freeEntry(entry, false);
        return nullptr;
    }
    entry->expireTime = expireTime;
    entry->reqPresent = reqPresent;
    entry->crlPresent = crlPresent;
    entry->manager = manager;
    entry->keyItems = new (std::nothrow) KMCMSKeyItemCache;
    entry->issuers = new (std::nothrow) KMCMSIssuerCache;
    entry->references = 1;
    return entry;
}

Node* findNode(TRVKM_DB_HANDLE handle, Node** previous)
{
    *previous = nullptr;
    for (Node* node = s_head; node != nullptr && node->entry != nullptr; node = node->next) {
        if (node->entry->handle == handle)
            return node;
        *previous = node;
    }
    return nullptr;
}

}  // namespace

int DBList_Init()
{
    TRVKM_RequestCntMutex();
    if (s_listMutex == 0)
        s_listMutex = TRVKM_CreateMutexSem();
    TRVKM_ReleaseCntMutex();
    if (s_listMutex == 0)
        return TRVKM_ERR_CREATE_MUTEX;
    ListLock hold;
    if (s_head == nullptr) {
        s_head = s_tail = newNode();
        if (s_head == nullptr)
            return TRVKM_ERR_MEMORY_ALLOCATE;
    }
    return 0;
}

int DBList_add(const char* keyDbFileName, const char* password, long expireTime, const char* reqDbFileName,
               const char* crlDbFileName, unsigned char reqPresent, unsigned char crlPresent, TRVDBManager* manager,
               TRVKM_DB_HANDLE* handle)
{
    if (!keyDbFileName || !password || !reqDbFileName || !crlDbFileName || !manager || !handle)
        return TRVKM_ERR_NULL_PARAMETER;
    *handle = 0;
    if (expireTime < std::numeric_limits<int32_t>::min() || expireTime > std::numeric_limits<int32_t>::max())
        return TRVKM_ERR_PARAMETER;
    DBList_Entry* entry = newEntry(keyDbFileName, password, static_cast<int32_t>(expireTime), reqDbFileName,
                                   crlDbFileName, reqPresent, crlPresent, manager);
    Node* sentinel = entry != nullptr ? newNode() : nullptr;
    if (sentinel == nullptr) {
        freeEntry(entry, false);
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
    int rc = 0;
    {
        ListLock hold;
        if (s_head == nullptr || s_tail == nullptr)
            rc = TRVKM_ERR_NOT_INITIALIZED;
        else if (s_tail->entry != nullptr || s_tail->next != nullptr)
            rc = TRVKM_ERR_DB_TABLE_CORRUPTED;
        else if (s_lastHandle == std::numeric_limits<TRVKM_DB_HANDLE>::max())
            rc = TRVKM_ERR_NUMBER_SIZE;  // every handle has been issued once
        if (rc == 0) {
            entry->handle = ++s_lastHandle;
            s_tail->entry = entry;
            s_tail->next = sentinel;
            s_tail = sentinel;
            *handle = entry->handle;
        }
    }
    if (rc != 0) {
        TRVKM_Free(sentinel);
        freeEntry(entry, false);
    }
    return rc;
}

DBList_Entry* DBList_getDBEntry(TRVKM_DB_HANDLE handle)
{
    if (handle == 0)
        return nullptr;
    ListLock hold;
    Node* previous;
    Node* node = findNode(handle, &previous);
    if (node == nullptr)
        return nullptr;
    trv_atomic_swap(&node->entry->references, 1);
    return node->entry;
}

void DBList_releaseDBEntry(DBList_Entry* entry)
{
    if (entry != nullptr && trv_atomic_swap(&entry->references, -1) == 1)
        freeEntry(entry, true);
}

const char* DBList_getKeyDbFileName(const DBList_Entry* entry)
{
    return entry != nullptr ? entry->keyDbFileName : nullptr;
}

int DBList_getKeyDbPwd(const DBList_Entry* entry, char* password, unsigned int size)
{
    if (password == nullptr || size == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    explicit_bzero(password, size);
    if (entry == nullptr)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    ListLock hold;
    std::strncpy(password, entry->password, size - 1);
    return 0;
}

int32_t DBList_getExpireTime(const DBList_Entry* entry)
{
    return entry != nullptr ? entry->expireTime : 0;
}

unsigned char DBList_getReqPresent(const DBList_Entry* entry)
{
    return entry != nullptr ? entry->reqPresent : 0;
}

TRVDBManager* DBList_getDBManager(const DBList_Entry* entry)
{
    return entry != nullptr ? entry->manager : nullptr;
}

KMCMSKeyItemCache* DBList_getKeyItemCache(const DBList_Entry* entry)
{
    return entry != nullptr ? entry->keyItems : nullptr;
}

KMCMSIssuerCache* DBList_getIssuerCache(const DBList_Entry* entry)
{
    return entry != nullptr ? entry->issuers : nullptr;
}

void DBList_setKeyDbPwd(const char* keyDbFileName, const char* password)
{
    ListLock hold;
    for (Node* node = s_head; node != nullptr && node->entry != nullptr; node = node->next) {
        DBList_Entry* entry = node->entry;
        if (std::strcmp(entry->keyDbFileName, keyDbFileName) != 0)
            continue;
        explicit_bzero(entry->password, TRVKM_MAX_PASSWORD + 1);
        std::strncpy(entry->password, password, TRVKM_MAX_PASSWORD);
    }
}

void DBList_delete(TRVKM_DB_HANDLE handle)
{
    DBList_Entry* unlisted = nullptr;
    Node* gone = nullptr;
    {
        ListLock hold;
        Node* previous;
        Node* node = findNode(handle, &previous);
        if (node == nullptr)
            return;
        unlisted = node->entry;
        if (previous == nullptr)
            s_head = node->next;
        else
            previous->next = node->next;
        gone = node;
    }
    TRVKM_Free(gone);
    // The manager goes outside the list lock: closing files may take time.
    DBList_releaseDBEntry(unlisted);
}
