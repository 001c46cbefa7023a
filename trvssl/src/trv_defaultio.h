// The socket I/O a new environment uses until the application installs its
// own: plain socket calls on the connection's descriptor.
#ifndef TRV_DEFAULTIO_H
#define TRV_DEFAULTIO_H

#include "trvssl.h"

// recv, retried when a signal interrupts it.
int trv_defaultRead(int socket, char* buffer, int length, void* userData);
// send without SIGPIPE (a peer that went away is a failed write, not the
// end of the host process), retried when a signal interrupts it.
int trv_defaultWrite(int socket, char* buffer, int length, void* userData);
// The peer's IPv4 address bytes as they lie in the address (an IPv4-mapped
// IPv6 address gives its IPv4 bytes, any other IPv6 address the XOR of its
// four 32-bit words); 0 when the socket has no peer.
uint32_t trv_defaultGetPeerId(int socket, void* userData);
// 900 makes the socket blocking and gives 0, 901 gives 0, anything else -1.
int trv_defaultIoctl(int socket, int command, void* userData);

trv_io_callbacks trv_defaultIoCallbacks();

#endif
