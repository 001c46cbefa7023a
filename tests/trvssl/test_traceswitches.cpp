// The trace switches, read once by a host's first environment: each case
// runs the probe program (probe/traceprobe.cpp) in a fresh process and
// reads back which of its probe records reached the trace file.
#include "childprocess.h"
#include "sslfixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// What the probes show of the two filters, within the bits they probe.
struct Filters {
    unsigned long components = 0;
    unsigned long levels = 0;
};

const unsigned long kAllComponents = 0x3FF;
const unsigned long kAllLevels = 0xC000000F;

const char* const kSwitches[] = {"TRVTRACE_COMMON", "TRVTRACE_ASN",      "TRVTRACE_KRY",       "TRVTRACE_DB",
                                 "TRVTRACE_VAL",    "TRVTRACE_CMS",      "TRVTRACE_SSL",       "TRVTRACE_DSK",
                                 "TRVTRACE_DIR",    "TRVTRACE_PKCS11",   "TRVTRACE_ENTRY",     "TRVTRACE_MESSAGE",
                                 "TRVTRACE_EXCEPTION", "TRVTRACE_KRYALGORITHM", "TRVTRACE_VALCHAIN"};

int runProbe(const std::vector<std::pair<const char*, std::string>>& variables, const char* mode = nullptr)
{
    return trvtest::runInChild([&] {
        for (const char* name : kSwitches)
            unsetenv(name);
        for (const auto& [name, value] : variables)
            setenv(name, value.c_str(), 1);
        execl(TRVSSL_TRACEPROBE, TRVSSL_TRACEPROBE, mode, static_cast<char*>(nullptr));
        return 127;
    });
}

Filters probed(const std::string& file)
{
    Filters filters;
    for (const TraceRecord& record : readTraceRecords(file)) {
        unsigned long bit = 0;
        if (std::sscanf(record.message.c_str(), "probe component %lu", &bit) == 1)
            filters.components |= bit;
        else if (std::sscanf(record.message.c_str(), "probe level %lu", &bit) == 1)
            filters.levels |= bit;
    }
    return filters;
}

struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> switches;
    Filters wanted;
};

TEST(TraceSwitches, FiltersInAFreshProcess)
{
    const Case cases[] = {
        {"one component in lower case", {{"TRVTRACE_DB", "yes"}}, {8, kAllLevels}},
        {"two components", {{"TRVTRACE_COMMON", "YES"}, {"TRVTRACE_SSL", "Yes"}}, {65, kAllLevels}},
        {"yes and more is off", {{"TRVTRACE_DB", "yesx"}}, {kAllComponents, kAllLevels}},
        {"only five characters are looked at", {{"TRVTRACE_DB", "yes\t\tx"}}, {kAllComponents, kAllLevels}},
        {"no switch", {}, {kAllComponents, kAllLevels}},
        {"one level", {{"TRVTRACE_MESSAGE", "yes"}}, {kAllComponents, 1}},
        {"entry and exit records", {{"TRVTRACE_ENTRY", "yes"}, {"TRVTRACE_KRY", "yes"}}, {0, 0xC0000000}},
    };
    for (const Case& c : cases) {
        trvtest::ScratchDir dir;
        auto variables = c.switches;
        variables.emplace_back("TRV_TRACE_FILE", dir.file("trace"));
        ASSERT_EQ(runProbe(variables), 0) << c.name;
        const Filters got = probed(dir.file("trace"));
        EXPECT_EQ(got.components, c.wanted.components) << c.name;
        EXPECT_EQ(got.levels, c.wanted.levels) << c.name;
    }
}

// A name of 255 characters traces, one of 256 does not.
TEST(TraceSwitches, TheLongestTraceFileName)
{
    for (size_t length : {size_t(255), size_t(256)}) {
        trvtest::ScratchDir dir;
        const std::string prefix = dir.path() + "/";
        ASSERT_LT(prefix.size(), length);
        const std::string file = prefix + std::string(length - prefix.size(), 't');
        ASSERT_EQ(runProbe({{"TRV_TRACE_FILE", file}}), 0);
        struct stat status {};
        const bool written = ::stat(file.c_str(), &status) == 0 && status.st_size > 0;
        EXPECT_EQ(written, length == 255) << length;
        if (written) {
            EXPECT_EQ(probed(file).components, kAllComponents);
        }
    }
}

// The switches are read once, also when the first environments of a host
// open on many threads at once: the trace is turned on once.
TEST(TraceSwitches, ReadOnceByConcurrentFirstEnvironments)
{
    trvtest::ScratchDir dir;
    ASSERT_EQ(runProbe({{"TRV_TRACE_FILE", dir.file("trace")}}, "threads"), 0);
    int turnedOn = 0;
    for (const TraceRecord& record : readTraceRecords(dir.file("trace")))
        turnedOn += record.message.find("TRVTrace turned on") != std::string::npos ? 1 : 0;
    EXPECT_EQ(turnedOn, 1);
}

}  // namespace
