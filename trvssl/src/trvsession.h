// What a connection shows of its session after a handshake: the session ID
// in Base64, whether it is new, and the negotiated protocol and cipher.
#ifndef TRVSESSION_H
#define TRVSESSION_H

#include "trvssl.h"

// Records them from the engine state, replacing what an earlier handshake
// recorded, and drops the peer certificate data built for that one.
void trv_recordSession(trv_secure_soc_handle connection);

#endif
