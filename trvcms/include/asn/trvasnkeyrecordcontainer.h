/* TRVASNKeyRecordContainer: a container of key records, the answer of key-table lookups. */
#ifndef TRVASNKEYRECORDCONTAINER_H
#define TRVASNKEYRECORDCONTAINER_H

#include "trvasnkeyrecord.h"
#include "trvasncontainer.h"

class TRV_EXPORT TRVASNKeyRecordContainer : public TRVASNContainer<TRVASNKeyRecord> {
public:
    explicit TRVASNKeyRecordContainer(const TRVOwnership& ownership) : TRVASNContainer<TRVASNKeyRecord>(ownership) {}
    ~TRVASNKeyRecordContainer() override;
};

#endif
