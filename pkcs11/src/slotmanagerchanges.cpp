// The SlotManager operations that change the token (items stored, updated
// and deleted, key pairs generated) and hand out its crypto provider and
// its iterators.  They are not available yet: each raises 571004.
#include "slotmanager.h"

#include "trverrorcodes.h"
#include "trvpkcs11exception.h"

namespace {

const char kUnit[] = "pkcs11/src/slotmanagerchanges";

[[noreturn]] void notAvailable(unsigned int line, const char* operation)
{
    TRVString message("SlotManager::");
    message += operation;
    message += "() is not supported.";
    throw TRVPKCS11Exception(kUnit, line, TRV_ERR_NOT_SUPPORTED, message);
}

} // namespace

TRVSlotManager::Iterator* SlotManager::getKeyIterator()
{
    notAvailable(__LINE__, "getKeyIterator");
}

TRVSlotManager::Iterator* SlotManager::getCertIterator()
{
    notAvailable(__LINE__, "getCertIterator");
}

TRVSlotManager::Iterator* SlotManager::getKeyCertIterator()
{
    notAvailable(__LINE__, "getKeyCertIterator");
}

TRVKeyItem* SlotManager::getNextKeyItem(Iterator&)
{
    notAvailable(__LINE__, "getNextKeyItem");
}

TRVCertItem* SlotManager::getNextCertItem(Iterator&)
{
    notAvailable(__LINE__, "getNextCertItem");
}

TRVKeyCertItem* SlotManager::getNextKeyCertItem(Iterator&)
{
    notAvailable(__LINE__, "getNextKeyCertItem");
}

bool SlotManager::insertItem(const TRVKeyItem&)
{
    notAvailable(__LINE__, "insertItem");
}

bool SlotManager::insertItem(const TRVCertItem&)
{
    notAvailable(__LINE__, "insertItem");
}

bool SlotManager::insertItem(const TRVKeyCertItem&)
{
    notAvailable(__LINE__, "insertItem");
}

bool SlotManager::updateItem(const TRVKeyItem&, const TRVKeyItem&)
{
    notAvailable(__LINE__, "updateItem");
}

bool SlotManager::updateItem(const TRVCertItem&, const TRVCertItem&)
{
    notAvailable(__LINE__, "updateItem");
}

bool SlotManager::updateItem(const TRVKeyCertItem&, const TRVKeyCertItem&)
{
    notAvailable(__LINE__, "updateItem");
}

bool SlotManager::deleteItem(const TRVKeyItem&)
{
    notAvailable(__LINE__, "deleteItem");
}

bool SlotManager::deleteItem(const TRVCertItem&)
{
    notAvailable(__LINE__, "deleteItem");
}

bool SlotManager::deleteItem(const TRVKeyCertItem&)
{
    notAvailable(__LINE__, "deleteItem");
}

bool SlotManager::deleteItem(KeyUniqueIndex, const asn_object&)
{
    notAvailable(__LINE__, "deleteItem");
}

bool SlotManager::deleteItem(CertUniqueIndex, const asn_object&)
{
    notAvailable(__LINE__, "deleteItem");
}

bool SlotManager::deleteItem(KeyCertUniqueIndex, const asn_object&)
{
    notAvailable(__LINE__, "deleteItem");
}

std::pair<int32_t, int32_t> SlotManager::deleteItems(KeyMultiIndex, const asn_object&)
{
    notAvailable(__LINE__, "deleteItems");
}

std::pair<int32_t, int32_t> SlotManager::deleteItems(CertMultiIndex, const asn_object&)
{
    notAvailable(__LINE__, "deleteItems");
}

std::pair<int32_t, int32_t> SlotManager::deleteItems(KeyCertMultiIndex, const asn_object&)
{
    notAvailable(__LINE__, "deleteItems");
}

TRVKRYAlgorithmFactory* SlotManager::getTRVKRYAlgorithmFactory()
{
    notAvailable(__LINE__, "getTRVKRYAlgorithmFactory");
}

TRVKeyItem* SlotManager::generateRSAKeyPair(unsigned int)
{
    notAvailable(__LINE__, "generateRSAKeyPair");
}

TRVKeyItem* SlotManager::generateDSAKeyPair(unsigned int)
{
    notAvailable(__LINE__, "generateDSAKeyPair");
}
