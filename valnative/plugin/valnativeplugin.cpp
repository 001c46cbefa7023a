// The plug-in's static objects, in this order: the core stays initialised
// while the plug-in is loaded, then the registration.  They are destroyed
// in the reverse order.  The tests link the validator's units without this
// file, so they register nothing of their own.
#include "trvcmsglobal.h"
#include "valnativeglobal.h"

static TRVCMSGlobal s_cmsGlobal;
static ValNativeGlobal s_valNativeGlobal;
