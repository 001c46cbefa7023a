/* TRVVALException: failures of certificate validation. */
#ifndef TRVVALEXCEPTION_H
#define TRVVALEXCEPTION_H

#include "trvexception.h"

TRV_DECLARE_EXCEPTION_CLASS(TRVVALException);

#endif
