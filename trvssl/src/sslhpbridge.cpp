// A stand-in for the certificate information the SSL 2.0 handshake asks
// for, until the records are in the library.
#include "sslcmserror.h"
#include "sslctx.h"
#include "sslerr.h"
#include "sslhpparts.h"
#include "trvasnutility.h"
#include "trvtracescope.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "x509_certificate.h"

#include <memory>

namespace {

const char kSource[] = "trvssl/src/sslhpbridge";

}  // namespace

// No details yet: the handshake goes on without them.
int cms_getCertInfo(SSLState*, vsl_session_info*)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "cms_getCertInfo");
    return SSL_ERR_UNSUPPORTED;
}
