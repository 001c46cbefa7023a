/* TRVDIRException: failures of directories. */
#ifndef TRVDIREXCEPTION_H
#define TRVDIREXCEPTION_H

#include "trvexception.h"

TRV_DECLARE_EXCEPTION_CLASS(TRVDIRException);

#endif
