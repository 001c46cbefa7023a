// Stand-ins for two bridge functions the SSL 2.0 handshake calls, kept here
// until the peer validation bridge and the certificate information records
// are in the library, whose definitions then replace this file.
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

// One DER certificate judged by a copy of the context's validators.
int cms_validateCert(TRVContext* context, const r_buffer_t& certificate)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "cms_validateCert");
    return cms_runCaught([&] {
        if (context == nullptr || context->validatorManager == nullptr)
            return int(SSL_ERR_INITIALIZATION_FAILED);
        if (context->peerValidationOff != 0)
            return 0;
        const std::unique_ptr<TRVVALManager> validators(context->validatorManager->duplicate());
        x509_certificate decoded;
        TRVASNUtility::setDEREncoding(certificate, decoded);
        const int rc = validators->validateCertificate(decoded, nullptr);
        if (rc != 0)
            throw TRVVALException(kSource, __LINE__, rc, "");
        return 0;
    });
}

// No details yet: the handshake goes on without them.
int cms_getCertInfo(SSLState*, vsl_session_info*)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "cms_getCertInfo");
    return SSL_ERR_UNSUPPORTED;
}
