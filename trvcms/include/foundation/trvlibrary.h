/*
 * Loading shared libraries (the core's plug-ins) and finding their functions.
 *
 * Library names come in their registry form ("trvsoft.dll"): the extension
 * goes (as trv_basename cuts it) and the file part becomes lib<name>.so, so
 * "trvsoft.dll" loads libtrvsoft.so.  A bare name is looked for first in the
 * directory that holds libtrvcore.so, then on the dynamic loader's normal
 * path; a name with a directory part is loaded from that directory only.
 * Libraries are opened RTLD_NOW | RTLD_LOCAL.
 *
 * On failure the out-parameter is left as it was and the result is
 * TRV_LOADER_FAILED (the loader's message can be read with dlerror() on the
 * same thread before any other dl call), EINVAL for a null argument or an
 * empty name, or ENAMETOOLONG for a name beyond TRV_PATH_MAX.
 */
#ifndef TRVLIBRARY_H
#define TRVLIBRARY_H

#include "trvbase.h"

#define TRV_LOADER_FAILED 1

TRV_EXPORT int trv_load_library(const char* name, void** module);

/* Looks a function up by name (ELF has no ordinals). */
TRV_EXPORT int trv_get_func_address(void* module, const char* name, void** address);

TRV_EXPORT int trv_free_library(void* module);

#endif
