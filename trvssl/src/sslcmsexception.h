// The seam between the core's exceptions and the engine's codes: a caught
// TRVException is first traced, then turned into an engine code.
#ifndef SSLCMSEXCEPTION_H
#define SSLCMSEXCEPTION_H

class TRVException;

// Traces the exception under the SSL component on the default trace.
void cms_traceException(const TRVException& e);

// The engine code for the exception's core code; SSL_ERR_UNKNOWN for a code
// the engine has no name for.
int cms_exceptionToError(const TRVException& e);

#endif
