/* TRVASNException: failures of the ASN.1 layer: decoding and encoding of records. */
#ifndef TRVASNEXCEPTION_H
#define TRVASNEXCEPTION_H

#include "trvexception.h"

TRV_DECLARE_EXCEPTION_CLASS(TRVASNException);

#endif
