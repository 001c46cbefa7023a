// The core's process-wide objects (registry, default trace) for the whole
// test program.
#include "trvcmsglobal.h"

static TRVCMSGlobal s_cmsGlobal;
