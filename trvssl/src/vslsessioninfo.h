// vsl_session_info, the peer details a legacy connection hands back to its
// application, is part of the public interface (trvssl.h); this name stays
// for the engine's units that fill and flatten the record.
#ifndef VSLSESSIONINFO_H
#define VSLSESSIONINFO_H

#include "trvssl.h"

#endif
