/*
 * Passes reads and writes to the callbacks in the connection handle, with the state's socket and
 * the handle's user data; state and handle must not be null.
 */
#include "sslhandleio.h"

#include "sslerr.h"
#include "sslstate.h"
#include "trvssl.h"

int SSL_HandleRead(SSLState* state, void* buffer, int length)
{
    const trv_secure_soc_record* connection = state->socHandle;
    const trv_io_callbacks& io = connection->defaults.ioCallbacks;
    if (io.read == nullptr)
        return SSL_ERR_NO_READ_FUNCTION;
    // The callback's result goes back unchanged.
    return io.read(state->socket, static_cast<char*>(buffer), length, connection->ioUserData);
}

int SSL_HandleWrite(SSLState* state, const void* buffer, int length)
{
    const trv_secure_soc_record* connection = state->socHandle;
    const trv_io_callbacks& io = connection->defaults.ioCallbacks;
    if (io.write == nullptr)
        return SSL_ERR_NO_WRITE_FUNCTION;
    // The callback takes a non-const buffer, hence the cast.
    return io.write(state->socket, static_cast<char*>(const_cast<void*>(buffer)), length, connection->ioUserData);
}
