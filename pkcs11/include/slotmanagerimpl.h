/*
 * SlotManagerImpl: the state every copy of one slot's SlotManager shares:
 * the slot's one session, the mutex that guards it and the session type
 * that the next session is opened with.  The last SlotManager to let go of
 * it closes the session and deletes it.
 */
#ifndef SLOTMANAGERIMPL_H
#define SLOTMANAGERIMPL_H

#include "pkcs11types.h"
#include "trvmutex.h"
#include "trvstring.h"

#include <atomic>
#include <cstdint>

class PKCS11Client;

struct SlotManagerImpl
{
    SlotManagerImpl(const TRVString& libraryName, PKCS11Client* libraryClient, CK_SLOT_ID slot)
        : useCount(1), slotId(slot), library(libraryName), client(libraryClient), sessionHandle(0), sessionType(0)
    {
    }
    SlotManagerImpl(const SlotManagerImpl&) = delete;
    SlotManagerImpl& operator=(const SlotManagerImpl&) = delete;

    // Changed only through trv_atomic_swap.
    int32_t useCount;
    const CK_SLOT_ID slotId;
    // The library's name in the library table: a holder that must keep the
    // library loaded (the slot's algorithm factory) attaches a manager of
    // its own by it.
    const TRVString library;
    // The library's client; owned by the library table.
    PKCS11Client* const client;
    // 0 while no session is open.  Read and written only under mutex (the
    // client clears it through its reference on session loss).
    CK_SESSION_HANDLE sessionHandle;
    // Held by every store operation that uses the session, and by a token
    // operation from its first Cryptoki call to its last; taken before the
    // client's mutex.
    TRVMutex mutex;
    // 0 opens read-only sessions, anything else read/write ones.
    std::atomic<unsigned char> sessionType;
};

#endif
