/*
 * Defines the destructors and identity members of the slot manager and its iterator.
 */
#include "trvslotmanager.h"

TRVSlotManager::~TRVSlotManager() = default;
TRV_DEFINE_ROOT_IDENTITY(TRVSlotManager, "TRVSlotManager")

TRVSlotManager::Iterator::~Iterator() = default;
TRV_DEFINE_ROOT_IDENTITY(TRVSlotManager::Iterator, "TRVSlotManager::Iterator")
