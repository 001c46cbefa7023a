/*
 * Formats a printf-style line on the stack and passes it to the default trace; text beyond 511
 * characters is cut off.
 */
#include "ssltrace.h"

#include <cstdarg>
#include <cstdio>

void ssl_trace(const char* source, unsigned int line, unsigned long level, const char* format, ...)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace == nullptr || !trace->isActive(TRVTRACE_SSL, level))
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    trace->write(source, line, TRVTRACE_SSL, level, text);
}
