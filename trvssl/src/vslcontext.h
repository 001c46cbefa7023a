// The process-wide state of the legacy interface: the key context that
// vsl_initialize built and the protocols its connections may use.  Plain
// variables, as the interface asks: they change only while no legacy
// connection is set up or used.
#ifndef VSLCONTEXT_H
#define VSLCONTEXT_H

#include <cstdint>

struct TRVContext;

// Null before vsl_initialize and after vsl_close.
TRVContext* vsl_context();
// Bit 0 SSL 2.0, bit 1 SSL 3.0.
uint32_t vsl_protocols();

#endif
