/*
 * PKCS11TokenKey: a FORMAT_PKCS11 key as the token algorithms use it, with
 * their own handle of the slot that holds it (which keeps the slot's
 * library loaded).  The key carries no key
 * material, only a TRVPKCS11ASNKeyRecord {CKA_ID, token label}; the object
 * is looked up on the token afresh for every operation.
 */
#ifndef PKCS11TOKENKEY_H
#define PKCS11TOKENKEY_H

#include "pkcs11slothandle.h"
#include "pkcs11types.h"
#include "trvkrykey.h"

class PKCS11Client;
class SlotManager;

class PKCS11TokenKey
{
public:
    // The record's token label must be the slot's (577004 "Token Label
    // invalid.  Token may have been removed." otherwise; asking for it
    // opens the slot's session) and its object id must not be empty
    // (577005): objects made without an identifier have an empty CKA_ID,
    // and a search by an empty one would pick any of them.
    PKCS11TokenKey(const SlotManager& slot, const TRVKRYKey& key);
    ~PKCS11TokenKey();
    PKCS11TokenKey(const PKCS11TokenKey&) = delete;
    PKCS11TokenKey& operator=(const PKCS11TokenKey&) = delete;

    SlotManager& getSlot() const { return *m_slot; }
    const TRVKRYKey& getKey() const { return m_key; }
    PKCS11Client& getClient() const;
    CK_SESSION_HANDLE& getSessionHandle() const;

    // The first key object of the key's class (public or private, else
    // 577006) with its CKA_ID, searched on the slot's session, which is
    // opened first when it was lost; 577005 when there is none.
    CK_OBJECT_HANDLE findObject() const;

    // The single-part call (C_Sign, C_Encrypt or C_Decrypt) of a one-shot
    // operation whose init has run.  When it fails, one more such call
    // follows before the exception leaves: it ends an operation that the
    // failure left active (CKR_BUFFER_TOO_SMALL, or a failure between the
    // call's two halves), so that the slot's one session is free for the
    // next operation, and is refused harmlessly when the operation ended.
    typedef CK_RV (PKCS11Client::*SinglePart)(CK_SESSION_HANDLE&, const TRVBuffer&, TRVBuffer&);
    TRVBuffer finishOperation(SinglePart call, const TRVBuffer& input) const;

private:
    TRVBuffer objectId() const;
    void endOperation(SinglePart call) const;

    PKCS11SlotHandle m_slot;
    TRVKRYKey m_key;
};

#endif
