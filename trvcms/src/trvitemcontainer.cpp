// The store-item containers; the list itself is TRVItemContainer.
#include "trvkeyitemcontainer.h"

TRVKeyItemContainer::TRVKeyItemContainer(const TRVOwnership& ownership) : TRVItemContainer<TRVKeyItem>(ownership) {}
TRVKeyItemContainer::~TRVKeyItemContainer() = default;
