/*
 * Expands the shared macro for the exception the ASN.1 code throws.
 */
#include "trvasnexception.h"

TRV_DEFINE_EXCEPTION_CLASS(TRVASNException)
