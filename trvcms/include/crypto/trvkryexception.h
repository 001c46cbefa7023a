/* TRVKRYException: failures of the crypto framework and its providers. */
#ifndef TRVKRYEXCEPTION_H
#define TRVKRYEXCEPTION_H

#include "trvexception.h"

TRV_DECLARE_EXCEPTION_CLASS(TRVKRYException);

#endif
