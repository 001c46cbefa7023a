// Writes trace files for the independent decoder (trace_decoder_test.py).
//
//   trace_writer sequence <file>        a fixed sequence of records, then
//                                        prints {"pid", "tid", "t0", "t1"}
//   trace_writer rotate <file> <count>  two processes each write <count>
//                                        records into one small rotating
//                                        file set, then prints {"pids"}
#include "trvdbexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include "trvprocess.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const unsigned long kAll = 0xFFFFFFFFUL;
const char kSample[] = "trvcms/src/sample";

int writeSequence(const char* path)
{
    const long t0 = static_cast<long>(std::time(nullptr));
    TRVTrace trace(0x00C0FFEEUL, kAll, kAll, path, 1 << 20, 1);
    if (trace.isOn() == 0)
        return 1;
    // The core's own default trace is put back before the core unloads.
    TRVTrace* const coreDefault = TRVTrace::s_defaultTracePtr;
    TRVTrace::s_defaultTracePtr = &trace;

    trace.write(kSample, 11, TRVTRACE_MESSAGE, "plain message", 13);
    {
        TRVTraceScope outer(kSample, 20, TRVTRACE_KRY, "outer");
        trace.write(nullptr, 0, TRVTRACE_KRY, TRVTRACE_KRYALGORITHM, "algorithm detail");
        try {
            TRVTraceScope inner(kSample, 30, TRVTRACE_DB, "inner");
            throw TRVDBException(kSample, 31, TRVDB_ERR_DB_READ_FAILED, "read", 5);
        } catch (const TRVException& e) {
            e.trace(TRVTRACE_DB, trace);
        }
    }
    const std::string big(3000, 'x');
    trace.write(kSample, 40, TRVTRACE_MESSAGE, big.c_str(), static_cast<unsigned int>(big.size()));
    trace.write(kSample, 50, TRVTRACE_VALCHAIN, "", 0);

    TRVTrace::s_defaultTracePtr = coreDefault;
    trace.turnOff();
    const long t1 = static_cast<long>(std::time(nullptr));
    std::printf("{\"pid\": %u, \"tid\": %u, \"t0\": %ld, \"t1\": %ld}\n", trv_getpid(), trv_gettid(), t0, t1);
    return 0;
}

// Each process opens the file on its own, so each has its own open file and
// the byte-range lock of one excludes the other.  Process 0 buffers its
// records, process 1 writes each one through.  Both start writing when the
// parent closes the start pipe.
int writeMany(const char* path, int process, int count, int startPipe)
{
    TRVTrace trace(static_cast<unsigned long>(process), kAll, kAll, path, 4096, 3);
    char go;
    while (read(startPipe, &go, 1) > 0) {
    }
    if (trace.isOn() == 0)
        return 1;
    for (int i = 0; i < count; ++i) {
        std::string message = "process " + std::to_string(process) + " record " + std::to_string(i) + " ";
        message.append(static_cast<std::size_t>(i * 37 % 300), 'p');
        if (trace.write("trvcms/src/rotate", static_cast<unsigned int>(i), TRVTRACE_MESSAGE, message.c_str(),
                        static_cast<unsigned int>(message.size())) == 0)
            return 2;
    }
    return trace.turnOff() == 1 ? 0 : 3;
}

int writeRotating(const char* path, int count)
{
    int start[2];
    if (pipe(start) != 0)
        return 1;
    pid_t pids[2];
    for (int k = 0; k < 2; ++k) {
        pids[k] = fork();
        if (pids[k] < 0)
            return 1;
        if (pids[k] == 0) {
            close(start[1]);
            _exit(writeMany(path, k, count, start[0]));
        }
    }
    close(start[0]);
    close(start[1]);
    int failures = 0;
    for (pid_t pid : pids) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    std::printf("{\"pids\": [%d, %d]}\n", static_cast<int>(pids[0]), static_cast<int>(pids[1]));
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "sequence")
        return writeSequence(argv[2]);
    if (mode == "rotate" && argc > 3)
        return writeRotating(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: trace_writer sequence <file> | rotate <file> <count>\n");
    return 2;
}
