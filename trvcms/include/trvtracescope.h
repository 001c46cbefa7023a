/*
 * TRVTraceScope opens a traced operation: an entry record (source path,
 * line, function name) on the default trace when it is made, and the exit
 * record when it goes, also when the operation is left by an exception.
 * The function name may be built at run time: the scope keeps its own copy
 * for the exit record.
 */
#ifndef TRVTRACESCOPE_H
#define TRVTRACESCOPE_H

#include "trvbase.h"

class TRV_EXPORT TRVTraceScope {
public:
    TRVTraceScope(const char* file, const unsigned int& line, const unsigned long& component, const char* function);
    ~TRVTraceScope();

    TRVTraceScope(const TRVTraceScope&) = delete;
    TRVTraceScope& operator=(const TRVTraceScope&) = delete;

private:
    unsigned long m_component;
    char* m_function;
};

#endif
