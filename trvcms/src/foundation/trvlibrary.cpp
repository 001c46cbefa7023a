// Plug-in loading over dlopen.
#include "trvlibrary.h"
#include "trvpath.h"
#include "trvpathtext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const int kOpenMode = RTLD_NOW | RTLD_LOCAL;

// "dir/trvsoft.dll" -> "dir/libtrvsoft.so".  0, EINVAL when the name has no
// file part, ENAMETOOLONG when the result would not fit.
int mapName(char* mapped, const char* name)
{
    char stem[TRV_PATH_MAX];
    if (trv_basename(stem, name) == nullptr)
        return ENAMETOOLONG;
    const char* slash = trvpathtext::lastSeparator(stem);
    const char* file = slash != nullptr ? slash + 1 : stem;
    if (*file == '\0')
        return EINVAL;
    const int directory = static_cast<int>(file - stem);
    const int n = snprintf(mapped, TRV_PATH_MAX, "%.*slib%s.so", directory, stem, file);
    return n > 0 && n < TRV_PATH_MAX ? 0 : ENAMETOOLONG;
}

// "<directory of libtrvcore.so>/<file>"; false when it cannot be told.
bool besideCore(char* path, const char* file)
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&trv_load_library), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char* slash = trvpathtext::lastSeparator(info.dli_fname);
    if (slash == nullptr)
        return false;
    const int directory = static_cast<int>(slash - info.dli_fname) + 1;
    const int n = snprintf(path, TRV_PATH_MAX, "%.*s%s", directory, info.dli_fname, file);
    return n > 0 && n < TRV_PATH_MAX;
}

void* openMapped(const char* mapped)
{
    if (strchr(mapped, '/') != nullptr)
        return dlopen(mapped, kOpenMode);
    // A library present beside the core is the one meant, even when it fails
    // to load: falling back to some other copy on the path would hide that.
    char local[TRV_PATH_MAX];
    if (besideCore(local, mapped) && access(local, F_OK) == 0)
        return dlopen(local, kOpenMode);
    return dlopen(mapped, kOpenMode);
}

}  // namespace

int trv_load_library(const char* name, void** module)
{
    if (name == nullptr || module == nullptr || *name == '\0')
        return EINVAL;
    char mapped[TRV_PATH_MAX];
    if (const int rc = mapName(mapped, name))
        return rc;
    void* handle = openMapped(mapped);
    if (handle == nullptr)
        return TRV_LOADER_FAILED;
    *module = handle;
    return 0;
}

int trv_get_func_address(void* module, const char* name, void** address)
{
    if (module == nullptr || name == nullptr || address == nullptr)
        return EINVAL;
    void* found = dlsym(module, name);
    if (found == nullptr)
        return TRV_LOADER_FAILED;
    *address = found;
    return 0;
}

int trv_free_library(void* module)
{
    if (module == nullptr)
        return EINVAL;
    return dlclose(module) == 0 ? 0 : TRV_LOADER_FAILED;
}
