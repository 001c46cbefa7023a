/*
 * Expands the shared exception macro for TRVDBException, the database error type.
 */
#include "trvdbexception.h"

TRV_DEFINE_EXCEPTION_CLASS(TRVDBException)
