// Threads over pthreads: the toolkit's start functions return nothing, so a
// small trampoline adapts them to pthread's form.
#include "trvsysthread.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <pthread.h>

namespace {

struct ThreadCell {
    pthread_t id {};
    std::once_flag joinOnce;
    bool joined = false;
    int joinResult = 0;
};

// Owned by the new thread: the handle may be released before it starts.
struct StartRecord {
    TRVThreadStart start;
    void* argument;
};

void* trampoline(void* raw)
{
    StartRecord record = *static_cast<StartRecord*>(raw);
    delete static_cast<StartRecord*>(raw);
    record.start(record.argument);
    return nullptr;
}

}  // namespace

// The host's default stack is used: 32 KiB, the size chosen for the first
// platform, overflows under ordinary C++ and library code on this one.
int trv_thread_create(void** thread, TRVThreadStart start, void* argument)
{
    if (thread == nullptr)
        return EINVAL;
    *thread = nullptr;
    if (start == nullptr)
        return EINVAL;
    auto* cell = new (std::nothrow) ThreadCell;
    auto* record = new (std::nothrow) StartRecord {start, argument};
    if (cell == nullptr || record == nullptr) {
        delete cell;
        delete record;
        return ENOMEM;
    }
    const int rc = pthread_create(&cell->id, nullptr, trampoline, record);
    if (rc != 0) {
        delete record;
        delete cell;
        return rc;
    }
    *thread = cell;
    return 0;
}

int trv_thread_waitforexit(void* thread, int* exitCode)
{
    if (exitCode != nullptr)
        *exitCode = 0;
    auto* cell = static_cast<ThreadCell*>(thread);
    if (cell == nullptr)
        return EINVAL;
    std::call_once(cell->joinOnce, [cell] {
        cell->joinResult = pthread_join(cell->id, nullptr);
        cell->joined = cell->joinResult == 0;
    });
    // ESRCH: the thread is gone already, which is what the caller waits for.
    return cell->joinResult == ESRCH ? 0 : cell->joinResult;
}

int trv_thread_destroy(void* thread)
{
    auto* cell = static_cast<ThreadCell*>(thread);
    if (cell == nullptr)
        return 0;
    if (!cell->joined)
        pthread_detach(cell->id);
    delete cell;
    return 0;
}
