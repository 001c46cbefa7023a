// The plug-in's static objects, in this order: the core stays initialised
// while the plug-in is loaded, then the registration.  They are destroyed
// in the reverse order.  The tests link the directory's units without this
// file, so they register nothing of their own.
#include "ldapglobal.h"
#include "trvcmsglobal.h"

static TRVCMSGlobal s_cmsGlobal;
static LDAPGlobal s_ldapGlobal;
