/*
 * Binds the class's default memory functions to the ASN.1 library's own object.
 */
#include "trvasnutility.h"

memory_funcs_t& TRVASNUtility::DEFAULT_MEMORY_FUNCS = asn_default_memory_funcs;
