// Opens one environment, so the trace switches of this process's
// environment are read, then writes one probe record per component and one
// per level: which probes reach the file shows the filters in force.
// With the argument "threads", eight threads open their first environments
// at the same moment instead.
#include "trvssl.h"
#include "trvtrace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const unsigned long kComponents[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
// An entry record before its exit record, as scopes write them.
const unsigned long kLevels[] = {1, 2, 4, 8, 0x80000000UL, 0x40000000UL};

int openTogether()
{
    std::atomic<bool> go {false};
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            trv_environment_handle environment = nullptr;
            if (trv_environment_open(&environment) != TRV_OK || trv_environment_close(&environment) != TRV_OK)
                ++failures;
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    return failures == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "threads") == 0)
        return openTogether();
    trv_environment_handle environment = nullptr;
    if (trv_environment_open(&environment) != TRV_OK)
        return 2;
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    char text[64];
    for (unsigned long component : kComponents) {
        std::snprintf(text, sizeof text, "probe component %lu", component);
        trace->write("probe", 0, component, TRVTRACE_MESSAGE | TRVTRACE_EXCEPTION | TRVTRACE_KRYALGORITHM |
                                                TRVTRACE_VALCHAIN, text);
    }
    for (unsigned long level : kLevels) {
        std::snprintf(text, sizeof text, "probe level %lu", level);
        trace->write("probe", 0, 0xFFFFFFFFUL, level, text);
    }
    trv_environment_close(&environment);
    return 0;
}
