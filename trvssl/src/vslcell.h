// The handle of a legacy connection: a trv_malloc cell holding its engine
// state.  A connection whose handshake failed is marked, so that nothing
// more goes over it in the clear or under keys of an unfinished handshake.
#ifndef VSLCELL_H
#define VSLCELL_H

#include <cstdint>

struct SSLState;

struct vsl_soc_cell {
    SSLState* state;
    int32_t failed;
};

#endif
