/*
 * Returns a version string in static storage; callers must not free it.
 */
#include "trvbase.h"

static const char kVersion[] = "0101";

const char* trv_version(void* context)
{
    (void)context;
    return kVersion;
}
