/*
 * Holds the out-of-line destructor and root identity of the iterator base.
 */
#include "trvdbiterator.h"

TRVDBIterator::~TRVDBIterator() {}

TRV_DEFINE_ROOT_IDENTITY(TRVDBIterator, "TRVDBIterator")
