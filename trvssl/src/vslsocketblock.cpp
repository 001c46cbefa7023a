/*
 * Switches a socket between blocking and non-blocking with FIONBIO; what the entry call leaves in
 * *savedMode decides whether the exit call has anything to undo.
 */
#include "vslsocketblock.h"

#include "trvtracescope.h"

#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>

namespace {

const char kSource[] = "trvssl/src/vsl";
const unsigned kNonBlocking = 1;

void setNonBlocking(int socket, int on)
{
    ::ioctl(socket, FIONBIO, &on);
}

}  // namespace

int vsl_setSocketBlock(int socket, int* savedMode, int on)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SetSocketBlock");
    if (on == 0) {
        if (*savedMode == static_cast<int>(kNonBlocking))
            setNonBlocking(socket, 1);
        return 0;
    }
    unsigned mode = 0;
    // secure_getenv also gives null in a process running with raised privileges, so there the
    // variable counts as not set and the socket keeps its mode.
    const char* text = secure_getenv("VSL_USING_NON_BLOCKING_SOCKET");
    if (text == nullptr || std::sscanf(text, "%u", &mode) != 1)
        mode = 0;
    *savedMode = static_cast<int>(mode);
    if (mode == kNonBlocking)
        setNonBlocking(socket, 0);
    return 0;
}
