#include "sslhandleio.h"

#include "sslerr.h"
#include "sslstate.h"

// The handle's I/O callbacks are reached here, and only here, once the
// connection handle record is part of this library; until then a handle
// connection has no transport and its reads and writes fail.
int SSL_HandleRead(SSLState* /*state*/, void* /*buffer*/, int /*length*/)
{
    return SSL_ERR_NO_READ_FUNCTION;
}

int SSL_HandleWrite(SSLState* /*state*/, const void* /*buffer*/, int /*length*/)
{
    return SSL_ERR_NO_WRITE_FUNCTION;
}
