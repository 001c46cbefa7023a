// Formatted trace lines of the secure-socket library, written under its own
// component (TRVTRACE_SSL).  A line is formatted only when the default trace
// would keep it, so tracing off costs one test.  Never raises.
#ifndef SSLTRACE_H
#define SSLTRACE_H

#include "trvtrace.h"

void ssl_trace(const char* source, unsigned int line, unsigned long level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#endif
