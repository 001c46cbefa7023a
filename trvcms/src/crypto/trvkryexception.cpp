/*
 * Defines TRVKRYException by expanding the macro for exception classes.
 */
#include "trvkryexception.h"

TRV_DEFINE_EXCEPTION_CLASS(TRVKRYException)
