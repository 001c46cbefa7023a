/*
 * Defines the members of the directory exception class through a macro.
 */
#include "trvdirexception.h"

TRV_DEFINE_EXCEPTION_CLASS(TRVDIRException)
