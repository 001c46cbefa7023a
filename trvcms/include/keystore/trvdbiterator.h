/*
 * TRVDBIterator: a position in one table of one key database, handed out by
 * the manager's get...Iterator and advanced by the matching get...NextRecord.
 * The store's own iterator records its table and how far it has gone; the
 * caller deletes it before the manager.
 */
#ifndef TRVDBITERATOR_H
#define TRVDBITERATOR_H

#include "trvclassidentity.h"

class TRV_EXPORT TRVDBIterator {
public:
    TRVDBIterator() {}
    virtual ~TRVDBIterator();

    TRV_DECLARE_ROOT_IDENTITY();

    TRVDBIterator(const TRVDBIterator&) = delete;
    TRVDBIterator& operator=(const TRVDBIterator&) = delete;
};

#endif
