/* TRVASNCRLRecordContainer: a container of CRL records, the answer of CRL-table lookups. */
#ifndef TRVASNCRLRECORDCONTAINER_H
#define TRVASNCRLRECORDCONTAINER_H

#include "trvasncrlrecord.h"
#include "trvasncontainer.h"

class TRV_EXPORT TRVASNCRLRecordContainer : public TRVASNContainer<TRVASNCRLRecord> {
public:
    explicit TRVASNCRLRecordContainer(const TRVOwnership& ownership) : TRVASNContainer<TRVASNCRLRecord>(ownership) {}
    ~TRVASNCRLRecordContainer() override;
};

#endif
