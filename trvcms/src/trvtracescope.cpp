#include "trvtracescope.h"

#include "trvtrace.h"

TRVTraceScope::TRVTraceScope(const char* file, const unsigned int& line, const unsigned long& component,
                             const char* function)
    : m_component(component), m_function(nullptr)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace != nullptr && trace->isActive(component, TRVTRACE_ENTER) &&
        trace->write(file, line, component, TRVTRACE_ENTER, function) != 0)
        m_function = function;
}

TRVTraceScope::~TRVTraceScope()
{
    if (m_function == nullptr)
        return;
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace != nullptr)
        trace->write(nullptr, 0, m_component, TRVTRACE_EXIT, m_function);
}
