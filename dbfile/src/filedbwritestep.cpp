/*
 * Reports each step reached to one process-wide hook, if set.
 */
#include "filedbwritestep.h"

#include <atomic>

namespace {

std::atomic<FileDBWriteStep::Hook> s_hook {nullptr};

}  // namespace

void FileDBWriteStep::setHook(Hook hook)
{
    s_hook.store(hook);
}

bool FileDBWriteStep::hooked()
{
    return s_hook.load() != nullptr;
}

void FileDBWriteStep::reach(const Step& step)
{
    // Loaded once, so a concurrent setHook(nullptr) cannot come between test and call.
    const Hook hook = s_hook.load();
    if (hook != nullptr)
        hook(step);
}

void FileDBWriteStep::reach(const char* name)
{
    reach(Step {name, "", 0, nullptr, 0});
}
