// The three store-item containers; the list itself is TRVItemContainer.
#include "trvcertitemcontainer.h"
#include "trvkeycertitemcontainer.h"
#include "trvkeyitemcontainer.h"

// Ownership goes straight to the base list, so what becomes of the items is settled there and not
// in this class.
TRVKeyItemContainer::TRVKeyItemContainer(const TRVOwnership& ownership) : TRVItemContainer<TRVKeyItem>(ownership) {}
TRVKeyItemContainer::~TRVKeyItemContainer() = default;

TRVCertItemContainer::TRVCertItemContainer(const TRVOwnership& ownership) : TRVItemContainer<TRVCertItem>(ownership) {}
TRVCertItemContainer::~TRVCertItemContainer() = default;

// Works as the two containers above do; only the item type differs.
TRVKeyCertItemContainer::TRVKeyCertItemContainer(const TRVOwnership& ownership)
    : TRVItemContainer<TRVKeyCertItem>(ownership)
{
}
TRVKeyCertItemContainer::~TRVKeyCertItemContainer() = default;
