// The core's process-wide objects (registry, default trace) for the whole
// test program: the default factory is loaded through the registry.
#include "trvcmsglobal.h"

static TRVCMSGlobal s_cmsGlobal;
