// An owning list of key-certificate items, as token queries return them.
#ifndef TRVKEYCERTITEMCONTAINER_H
#define TRVKEYCERTITEMCONTAINER_H

#include "trvitemcontainer.h"
#include "trvkeycertitem.h"

class TRV_EXPORT TRVKeyCertItemContainer : public TRVItemContainer<TRVKeyCertItem>
{
public:
    explicit TRVKeyCertItemContainer(const TRVOwnership& ownership);
    ~TRVKeyCertItemContainer() override;
};

#endif
