// Core exceptions at the seam to the engine: every catch block of the
// secure-socket library that handles a TRVException traces it and turns its
// code into an engine code (sslerr.h).
#ifndef SSLCMSERROR_H
#define SSLCMSERROR_H

#include "sslerr.h"
#include "trvexception.h"

#include <new>

// Writes the exception to the default trace under the SSL component.
void cms_traceException(const TRVException& e);

// The engine code for the exception's code; SSL_ERR_UNKNOWN for any code
// without a row, with its trace line.
int cms_exceptionToError(const TRVException& e);

// "UNKNOWN_ERROR set: unknown exception caught." on the trace.
void cms_traceUnknownException();

// Runs body, which returns an engine code, and turns whatever it throws
// into one: a core exception is traced and mapped, exhausted memory is
// SSL_ERR_NO_MEMORY, a thrown int is the code, anything else SSL_ERR_UNKNOWN.
template <class Body>
int cms_runCaught(Body&& body)
{
    try {
        return body();
    } catch (const TRVException& e) {
        cms_traceException(e);
        return cms_exceptionToError(e);
    } catch (const std::bad_alloc&) {
        return SSL_ERR_NO_MEMORY;
    } catch (int code) {
        return code;
    } catch (...) {
        cms_traceUnknownException();
        return SSL_ERR_UNKNOWN;
    }
}

#endif
