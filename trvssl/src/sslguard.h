// The catch frame at the end of every engine function that calls into the
// core: nothing is thrown past it, every failure becomes an engine code.
#ifndef SSLGUARD_H
#define SSLGUARD_H

#include "sslcmsexception.h"
#include "sslerr.h"
#include "trvexception.h"

#include <new>

// Traces "UNKNOWN_ERROR set: unknown exception caught." for the given place.
void SSL_TraceUnknownException(const char* source, unsigned line);

// Runs body (which returns an engine code) and returns its result, or the
// engine code of what it threw: a core exception is traced and mapped,
// exhausted memory is SSL_ERR_NO_MEMORY, a thrown integer is an engine code
// raised from below, anything else is SSL_ERR_UNKNOWN.
template <class Body>
int SSL_Guard(const char* source, unsigned line, Body&& body) noexcept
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
        SSL_TraceUnknownException(source, line);
        return SSL_ERR_UNKNOWN;
    }
}

#endif
