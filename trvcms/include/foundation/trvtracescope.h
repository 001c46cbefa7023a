/*
 * TRVTraceScope opens a traced operation: an entry record (source path,
 * line, function name) on the default trace when it is made, and the exit
 * record when it goes, also when the operation is left by an exception.
 * The function name may be built at run time: the scope keeps its own copy
 * for the exit record.
 *
 * Almost every operation of the toolkit opens a scope, so the test whether
 * the default trace wants the entry record is inline and takes no lock; with
 * tracing off a scope costs that test and nothing else.  A scope that kept
 * no name writes no exit record, also when the trace was turned on meanwhile.
 */
#ifndef TRVTRACESCOPE_H
#define TRVTRACESCOPE_H

#include "trvbase.h"
#include "trvtrace.h"

class TRV_EXPORT TRVTraceScope {
public:
    TRVTraceScope(const char* file, const unsigned int& line, const unsigned long& component, const char* function)
        : m_component(component), m_function(nullptr)
    {
        const TRVTrace* trace = TRVTrace::getDefaultTrace();
        if (trace != nullptr && function != nullptr && trace->isActive(component, TRVTRACE_ENTER))
            enter(file, line, function);
    }

    ~TRVTraceScope()
    {
        if (m_function != nullptr)
            leave();
    }

    TRVTraceScope(const TRVTraceScope&) = delete;
    TRVTraceScope& operator=(const TRVTraceScope&) = delete;

private:
    void enter(const char* file, const unsigned int& line, const char* function);
    void leave();

    unsigned long m_component;
    char* m_function;
};

#endif
