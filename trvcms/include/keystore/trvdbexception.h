/* TRVDBException: failures of key databases. */
#ifndef TRVDBEXCEPTION_H
#define TRVDBEXCEPTION_H

#include "trvexception.h"

TRV_DECLARE_EXCEPTION_CLASS(TRVDBException);

#endif
