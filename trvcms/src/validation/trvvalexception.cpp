/*
 * Defines the validation exception class entirely through the shared exception macro.
 */
#include "trvvalexception.h"

TRV_DEFINE_EXCEPTION_CLASS(TRVVALException)
