// What tracing costs: almost every public operation of the toolkit opens a
// scope, so the cost with tracing off (or filtered out) matters most.
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvutility.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const unsigned long kAll = 0xFFFFFFFFUL;

std::string scratchTrace()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/bench." + std::to_string(getpid()) + ".trace";
}

// Installs a trace as the default one for the length of a benchmark.
class DefaultTrace {
public:
    DefaultTrace(unsigned long components, unsigned int fileSize)
        : m_path(scratchTrace()),
          m_trace(0, components, kAll, m_path.c_str(), fileSize, 2),
          m_coreDefault(TRVTrace::s_defaultTracePtr)
    {
        TRVTrace::s_defaultTracePtr = &m_trace;
    }
    ~DefaultTrace()
    {
        TRVTrace::s_defaultTracePtr = m_coreDefault;
        m_trace.turnOff();
        unlink(m_path.c_str());
        unlink((m_path + ".1").c_str());
    }
    TRVTrace& trace() { return m_trace; }

private:
    std::string m_path;
    TRVTrace m_trace;
    TRVTrace* m_coreDefault;
};

void BM_ScopeTraceOff(benchmark::State& state)
{
    // The core's default trace, off after start-up.
    for (auto _ : state) {
        TRVTraceScope scope("trvcms/src/bench", 1, TRVTRACE_COMMON, "op");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopeTraceOff);

void BM_ScopeFilteredOut(benchmark::State& state)
{
    DefaultTrace on(TRVTRACE_SSL, 1 << 20);
    for (auto _ : state) {
        TRVTraceScope scope("trvcms/src/bench", 1, TRVTRACE_COMMON, "op");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopeFilteredOut);

void BM_ScopeTraced(benchmark::State& state)
{
    DefaultTrace on(kAll, TRVTrace::defaultFileSize);
    for (auto _ : state) {
        TRVTraceScope scope("trvcms/src/bench", 1, TRVTRACE_COMMON, "op");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ScopeTraced);

void BM_GetErrorString(benchmark::State& state)
{
    int code = 575001;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TRVUtility::getErrorString(code));
        code = code == 575058 ? 575001 : code + 1;
    }
}
BENCHMARK(BM_GetErrorString);

}  // namespace
