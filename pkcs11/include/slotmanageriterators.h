/*
 * The iterators of SlotManager: snapshots of the token's object handles
 * taken when the iterator is made (keys: every private key, then every
 * public key; certificates and key-certificate pairs: every certificate),
 * turned into items one at a time by the slot manager's getNext
 * operations.  Each getNext operation accepts only its own kind.  Objects
 * made later are not visited; one destroyed meanwhile makes the getNext
 * that reaches it fail, and a getNext that fails does not advance.
 *
 * An iterator is owned by its caller and outlives the slot manager that
 * made it, but each getNext needs a slot manager of the same slot.  One
 * iterator must not be used by two threads at once.
 */
#ifndef SLOTMANAGERITERATORS_H
#define SLOTMANAGERITERATORS_H

#include "pkcs11types.h"
#include "trvslotmanager.h"

#include <cstddef>

class SlotManagerHandleIterator : public TRVSlotManager::Iterator
{
public:
    bool atEnd() const { return position >= handles.size(); }
    CK_OBJECT_HANDLE current() const { return handles[position]; }

    PKCS11HandleList handles;
    size_t position = 0;
};

// Each answers isKindOf only with its own name.
class SlotManagerKeyIterator : public SlotManagerHandleIterator
{
public:
    static TRVString getClassName();
    bool isKindOf(const TRVString& name) const override;
    TRVString getInstanceName() const override;
};

class SlotManagerCertIterator : public SlotManagerHandleIterator
{
public:
    static TRVString getClassName();
    bool isKindOf(const TRVString& name) const override;
    TRVString getInstanceName() const override;
};

class SlotManagerKeyCertIterator : public SlotManagerHandleIterator
{
public:
    static TRVString getClassName();
    bool isKindOf(const TRVString& name) const override;
    TRVString getInstanceName() const override;
};

#endif
