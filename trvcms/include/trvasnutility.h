/*
 * TRVASNUtility: the core's services around the ASN.1 runtime.
 */
#ifndef TRVASNUTILITY_H
#define TRVASNUTILITY_H

#include "asn_memory.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNUtility {
public:
    // The runtime's settable default record under the core's name: both
    // names are one record.  The core's start-up points it at the trvasn_
    // functions, so buffers made from it allocate through TRVBASE.
    static memory_funcs_t& DEFAULT_MEMORY_FUNCS;
};

#endif
