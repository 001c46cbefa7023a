#include "trvtracescope.h"

#include "trvtrace.h"

TRVTraceScope::TRVTraceScope(const char* file, const unsigned int& line, const unsigned long& component,
                             const char* function)
    : m_component(component), m_function(nullptr)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace == nullptr || function == nullptr || !trace->isActive(component, TRVTRACE_ENTER))
        return;
    // The caller's text may be gone by the time the exit record is written.
    // Without room for the copy the scope writes neither record, so the
    // depths stay paired.
    char* copy = trv_strdup(function, nullptr);
    if (copy == nullptr)
        return;
    if (trace->write(file, line, component, TRVTRACE_ENTER, copy) != 0)
        m_function = copy;
    else
        trv_free(copy, nullptr);
}

TRVTraceScope::~TRVTraceScope()
{
    if (m_function == nullptr)
        return;
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace != nullptr)
        trace->write(nullptr, 0, m_component, TRVTRACE_EXIT, m_function);
    trv_free(m_function, nullptr);
}
