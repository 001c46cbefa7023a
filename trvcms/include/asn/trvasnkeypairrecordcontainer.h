/* TRVASNKeyPairRecordContainer: a container of request records, the answer of request-table lookups. */
#ifndef TRVASNKEYPAIRRECORDCONTAINER_H
#define TRVASNKEYPAIRRECORDCONTAINER_H

#include "trvasnkeypairrecord.h"
#include "trvasncontainer.h"

class TRV_EXPORT TRVASNKeyPairRecordContainer : public TRVASNContainer<TRVASNKeyPairRecord> {
public:
    explicit TRVASNKeyPairRecordContainer(const TRVOwnership& ownership) : TRVASNContainer<TRVASNKeyPairRecord>(ownership) {}
    ~TRVASNKeyPairRecordContainer() override;
};

#endif
