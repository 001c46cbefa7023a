// An owning list of certificate items, as token queries return them.
#ifndef TRVCERTITEMCONTAINER_H
#define TRVCERTITEMCONTAINER_H

#include "trvcertitem.h"
#include "trvitemcontainer.h"

class TRV_EXPORT TRVCertItemContainer : public TRVItemContainer<TRVCertItem>
{
public:
    explicit TRVCertItemContainer(const TRVOwnership& ownership);
    ~TRVCertItemContainer() override;
};

#endif
