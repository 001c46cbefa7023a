// The directory component's trace records of a test, in a file of their
// own: the default trace points at it for the capture's lifetime.
#ifndef DIRTEST_TRACECAPTURE_H
#define DIRTEST_TRACECAPTURE_H

#include "../trvcms/tracerecords.h"
#include "scratchdir.h"
#include "trvtrace.h"

#include <string>
#include <vector>

namespace dirtest {

class TraceCapture {
public:
    TraceCapture()
        : trace_(0, TRVTRACE_DIR, TRVTRACE_ENTRY | TRVTRACE_MESSAGE, dir_.file("trace").c_str(), 1 << 22, 1),
          saved_(TRVTrace::s_defaultTracePtr)
    {
        TRVTrace::s_defaultTracePtr = &trace_;
    }
    ~TraceCapture() { restore(); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The messages of the records of the given level bits, in order.
    std::vector<std::string> messages(unsigned long level)
    {
        restore();
        std::vector<std::string> out;
        for (const TraceRecord& r : readTraceRecords(dir_.file("trace")))
            if (r.level & level)
                out.push_back(r.message);
        return out;
    }

private:
    void restore()
    {
        if (TRVTrace::s_defaultTracePtr == &trace_) {
            TRVTrace::s_defaultTracePtr = saved_;
            trace_.turnOff();
        }
    }

    trvtest::ScratchDir dir_;
    TRVTrace trace_;
    TRVTrace* saved_;
};

}  // namespace dirtest

#endif
