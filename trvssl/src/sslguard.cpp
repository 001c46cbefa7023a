/*
 * Writes one exception line to the default trace, or nothing without a trace.
 */
#include "sslguard.h"

#include "trvtrace.h"

void SSL_TraceUnknownException(const char* source, unsigned line)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(source, line, TRVTRACE_SSL, TRVTRACE_EXCEPTION, "UNKNOWN_ERROR set: unknown exception caught.");
}
