// An owning list of key items, as token queries return them.
#ifndef TRVKEYITEMCONTAINER_H
#define TRVKEYITEMCONTAINER_H

#include "trvitemcontainer.h"
#include "trvkeyitem.h"

class TRV_EXPORT TRVKeyItemContainer : public TRVItemContainer<TRVKeyItem>
{
public:
    explicit TRVKeyItemContainer(const TRVOwnership& ownership);
    ~TRVKeyItemContainer() override;
};

#endif
