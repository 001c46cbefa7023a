#include "trvtracescope.h"

#include "trvtrace.h"

// Only called when the default trace wants the entry record.
void TRVTraceScope::enter(const char* file, const unsigned int& line, const char* function)
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace == nullptr)
        return;
    // The caller's text may be gone by the time the exit record is written.
    // Without room for the copy the scope writes neither record, so the
    // depths stay paired.
    char* copy = trv_strdup(function, nullptr);
    if (copy == nullptr)
        return;
    if (trace->write(file, line, m_component, TRVTRACE_ENTER, copy) != 0)
        m_function = copy;
    else
        trv_free(copy, nullptr);
}

void TRVTraceScope::leave()
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    if (trace != nullptr)
        trace->write(nullptr, 0, m_component, TRVTRACE_EXIT, m_function);
    trv_free(m_function, nullptr);
    m_function = nullptr;
}
