// The iterators of SlotManager and the operations that make and walk them.
// Both open the slot's session first: a search on no session would fail.
#include "slotmanageriterators.h"

#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvpkcs11exception.h"
#include "trvtracescope.h"

#include <memory>

namespace {

const char kUnit[] = "pkcs11/src/slotmanageriterators";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_PKCS11, "SlotManager::" name)

// The iterator as its kind, when it is of that kind.
template <class Kind>
Kind& iteratorOf(TRVSlotManager::Iterator& iterator)
{
    if (!iterator.isKindOf(Kind::getClassName()))
        throw TRVPKCS11Exception(kUnit, __LINE__, TRV_ERR_INVALID_ARGUMENT,
                                 "The iterator is not compatible with the function");
    return static_cast<Kind&>(iterator);
}

// The item of the handle at the iterator's position, which moves on only
// when the item was made; null at the end.
template <class Make>
auto nextItem(SlotManager& slot, SlotManagerHandleIterator& iterator, Make make) -> decltype(make(0))
{
    if (iterator.atEnd())
        return nullptr;
    TRVMutexLocker lock(&slot.getMutex());
    slot.openSession();
    auto item = make(iterator.current());
    ++iterator.position;
    return item;
}

} // namespace

TRV_DEFINE_ROOT_IDENTITY(SlotManagerKeyIterator, "SlotManagerKeyIterator")
TRV_DEFINE_ROOT_IDENTITY(SlotManagerCertIterator, "SlotManagerCertIterator")
TRV_DEFINE_ROOT_IDENTITY(SlotManagerKeyCertIterator, "SlotManagerKeyCertIterator")

void SlotManager::fillIterator(SlotManagerHandleIterator& iterator, std::initializer_list<CK_OBJECT_CLASS> classes)
{
    TRVMutexLocker lock(&getMutex());
    openSession();
    for (const CK_OBJECT_CLASS objectClass : classes)
        findAllItems(objectClass, iterator.handles);
}

TRVSlotManager::Iterator* SlotManager::getKeyIterator()
{
    SCOPE("getKeyIterator()");
    std::unique_ptr<SlotManagerKeyIterator> iterator(new SlotManagerKeyIterator);
    fillIterator(*iterator, {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY});
    return iterator.release();
}

TRVSlotManager::Iterator* SlotManager::getCertIterator()
{
    SCOPE("getCertIterator()");
    std::unique_ptr<SlotManagerCertIterator> iterator(new SlotManagerCertIterator);
    fillIterator(*iterator, {CKO_CERTIFICATE});
    return iterator.release();
}

TRVSlotManager::Iterator* SlotManager::getKeyCertIterator()
{
    SCOPE("getKeyCertIterator()");
    std::unique_ptr<SlotManagerKeyCertIterator> iterator(new SlotManagerKeyCertIterator);
    fillIterator(*iterator, {CKO_CERTIFICATE});
    return iterator.release();
}

TRVKeyItem* SlotManager::getNextKeyItem(Iterator& iterator)
{
    SCOPE("getNextKeyItem()");
    return nextItem(*this, iteratorOf<SlotManagerKeyIterator>(iterator),
                    [this](CK_OBJECT_HANDLE object) { return makeKeyItem(object); });
}

TRVCertItem* SlotManager::getNextCertItem(Iterator& iterator)
{
    SCOPE("getNextCertItem()");
    return nextItem(*this, iteratorOf<SlotManagerCertIterator>(iterator),
                    [this](CK_OBJECT_HANDLE object) { return makeCertItem(object); });
}

// The next certificate that has a private key of its CKA_ID; certificates
// without one are passed over.
TRVKeyCertItem* SlotManager::getNextKeyCertItem(Iterator& iterator)
{
    SCOPE("getNextKeyCertItem()");
    SlotManagerKeyCertIterator& pairs = iteratorOf<SlotManagerKeyCertIterator>(iterator);
    TRVMutexLocker lock(&getMutex());
    if (!pairs.atEnd())
        openSession();
    const asn_UTF8String any;
    while (!pairs.atEnd()) {
        TRVKeyCertItem* item = makeKeyCertItem(pairs.current(), MATCH_ANY, any);
        ++pairs.position;
        if (item != nullptr)
            return item;
    }
    return nullptr;
}
