/*
 * Writes a dropped exception to the default trace, if there is one.
 */
#include "filedbtrace.h"

#include "trvexception.h"
#include "trvtrace.h"

void traceDroppedFailure(const TRVException& failure)
{
    if (TRVTrace::s_defaultTracePtr != nullptr)
        failure.trace(TRVTRACE_DB, *TRVTrace::s_defaultTracePtr);
}
