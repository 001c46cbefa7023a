// The factory that a null factory argument stands for.
#ifndef TRVDEFAULTFACTORY_H
#define TRVDEFAULTFACTORY_H

#include "trvkryalgorithmfactory.h"
#include "trvkryexception.h"

inline const TRVKRYAlgorithmFactory* trvDefaultAlgorithmFactory()
{
    throw TRVKRYException("trvcms/src/trvdefaultfactory", __LINE__, TRVKRY_ERR_INVALID_IMPL_LIBRARY, "");
}

#endif
