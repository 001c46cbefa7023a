#include "filedbwritestep.h"

#include <atomic>

namespace {

std::atomic<FileDBWriteStep::Hook> s_hook {nullptr};

}  // namespace

void FileDBWriteStep::setHook(Hook hook)
{
    s_hook.store(hook);
}

void FileDBWriteStep::reach(const char* step)
{
    const Hook hook = s_hook.load();
    if (hook != nullptr)
        hook(step);
}
