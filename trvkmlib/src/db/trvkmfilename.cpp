// Names of a key database's files.  Every name the library builds is at
// most TRVKM_MAX_FILENAME characters and lives in a buffer one longer; a
// longer name is refused with TRVKM_ERR_INVALID_KEYDB_NAME, never cut.  The extension is the text from the
// last "." of the file-name part, as the file store names its files.
#include "trvkmguard.h"

#include "trvpath.h"

namespace {

const size_t kMaxName = TRVKM_MAX_FILENAME;

// The core's path functions work in TRV_PATH_MAX buffers; the result is
// handed on only when it fits the caller's.
template <class PathFunction>
int intoName(char* out, const char* name, PathFunction function)
{
    if (out == nullptr || name == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    out[0] = '\0';
    char path[TRV_PATH_MAX];
    if (function(path, name) == nullptr)
        return TRVKM_ERR_INVALID_KEYDB_NAME;
    if (std::strlen(path) > kMaxName)
        return TRVKM_ERR_INVALID_KEYDB_NAME;
    std::strcpy(out, path);
    return 0;
}

}  // namespace

int KMUTL_GetDerivedFileName(char* out, const char* name, const char* suffix)
{
    if (out == nullptr || suffix == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0')
        return TRVKM_ERR_INVALID_KEYDB_NAME;
    const size_t length = std::strlen(name);
    if (length > kMaxName)
        return TRVKM_ERR_INVALID_KEYDB_NAME;
    const char* slash = std::strrchr(name, '/');
    const char* fileName = slash != nullptr ? slash + 1 : name;
    const char* dot = std::strrchr(fileName, '.');
    // No file name, or one that is all extension.
    if (fileName[0] == '\0' || dot == fileName)
        return TRVKM_ERR_INVALID_KEYDB_NAME;
    // A name whose extension is the suffix keeps it, so no name derives to
    // itself (a.rdb gives a.rdb.rdb).
    const size_t kept = (dot == nullptr || std::strcmp(dot, suffix) == 0) ? length : size_t(dot - name);
    if (kept + std::strlen(suffix) > kMaxName)
        return TRVKM_ERR_INVALID_KEYDB_NAME;
    std::memcpy(out, name, kept);
    std::strcpy(out + kept, suffix);
    return 0;
}

int KMCMS_GetFullPathName(char* fullName, const char* name)
{
    return intoName(fullName, name, trv_fullpath);
}

int KMCMS_GetBaseName(char* out, const char* name)
{
    return intoName(out, name, trv_basename);
}

int KMCMS_GetExtensionName(char* out, const char* name)
{
    return intoName(out, name, trv_extnname);
}
