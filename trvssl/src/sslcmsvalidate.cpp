/*
 * Decodes the DER certificates a peer sent and runs the context's validators over them. Both cms
 * entry points do their work inside cms_runCaught, so the helpers report trouble by throwing,
 * either an int engine code or an exception. A chain is handled in a fixed order: the view is
 * checked, the further certificates are collected, the first is decoded, a client records the
 * step-up answer, and the validators run last.
 */
#include "sslcmsvalidate.h"

#include "asn_codes.h"
#include "asn_oid.h"
#include "asn_sequence_of.h"
#include "sslcmserror.h"
#include "sslctx.h"
#include "sslstate.h"
#include "trvasncertificatecontainer.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvtracescope.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "x509_certificate.h"

#include <memory>

namespace {

const char kSource[] = "trvssl/src/sslcms";

template <std::size_t N>
bool isOid(const asn_oid& oid, const TRVASNOID::arc_t (&arcs)[N])
{
    return oid.is_equal(arcs, N) != 0;
}

std::unique_ptr<x509_certificate> decoded(const unsigned char* der, unsigned long length)
{
    std::unique_ptr<x509_certificate> certificate(new x509_certificate());
    TRVASNUtility::setDEREncoding(r_buffer_t(der, length), *certificate);
    return certificate;
}

int validated(TRVContext& context, const x509_certificate& certificate, const TRVASNCertificateContainer* extra)
{
    // The context is shared by connections, so each validation works on its own duplicate of the
    // manager, freed on return.
    std::unique_ptr<TRVVALManager> validators(context.validatorManager->duplicate());
    const int rc = validators->validateCertificate(certificate, extra);
    if (rc != 0)
        throw TRVVALException(kSource, __LINE__, rc, "");
    return 0;
}

// The certificates behind the first, in the order of the message; an entry
// that runs past the list fails the whole list.
void collectRest(const r_buffer_t& list, unsigned firstLength, TRVASNCertificateContainer& extra)
{
    unsigned long at = firstLength;
    while (at < list.length) {
        // The 3 length bytes must fit before they are read; this also keeps the subtraction in the
        // next check from wrapping.
        if (list.length - at < 3)
            throw int(SSL_ERR_BAD_CERT);
        const unsigned char* entry = list.data + at;
        // Big-endian, 24 bits: 00 04 D2 gives 1234.
        const unsigned long length = static_cast<unsigned long>(entry[0]) << 16 | entry[1] << 8 | entry[2];
        if (length == 0 || length > list.length - at - 3)
            throw int(SSL_ERR_BAD_CERT);
        std::unique_ptr<x509_certificate> certificate = decoded(entry + 3, length);
        if (extra.push_back(certificate.get()) == 0)
            throw std::bad_alloc();
        // The container owns the certificate from here; releasing it earlier would leak it when
        // push_back fails.
        certificate.release();
        at += 3 + length;
    }
}

}  // namespace

int cms_validateCert(TRVContext* context, const r_buffer_t& certificate)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "cms_validateCert");
    return cms_runCaught([&] {
        if (context == nullptr || context->validatorManager == nullptr)
            return int(SSL_ERR_INITIALIZATION_FAILED);
        if (context->peerValidationOff != 0)
            return 0;
        return validated(*context, *decoded(certificate.data, certificate.length), nullptr);
    });
}

int cms_validateCertChain(SSLState* state, const r_buffer_t& list, unsigned firstLength)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "cms_validateCertChain");
    return cms_runCaught([&] {
        TRVContext* context = state->context;
        if (context == nullptr || context->validatorManager == nullptr)
            return int(SSL_ERR_INITIALIZATION_FAILED);
        if (context->peerValidationOff != 0)
            return 0;
        // The view starts behind the first certificate's length bytes.
        const r_buffer_t entries(list.data - 3, list.length);
        // list.length counts the first certificate's 3 length bytes, which lie before list.data.
        // With certificates of 1000 and 500 bytes it is 1506: the second entry starts at 1003 of
        // entries, and 1506 - 1003 - 3 leaves exactly its 500.
        if (list.length < 3 || firstLength == 0 || firstLength > list.length - 3)
            return int(SSL_ERR_BAD_CERT);
        TRVASNCertificateContainer extra(OWNERSHIP_OWNED);
        collectRest(entries, firstLength + 3, extra);
        std::unique_ptr<x509_certificate> first = decoded(list.data, firstLength);
        // A malformed extended key usage throws here, so the validators are then not reached.
        if (state->isServer == 0)
            state->stepUpApproved = static_cast<unsigned char>(approveSSLStepUp(first->tbsCertificate));
        return validated(*context, *first, &extra);
    });
}

int approveSSLStepUp(const TBSCertificate& certificate)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "approveSSLStepUp");
    int approved = 0;
    if (!certificate.extensions.is_present())
        return approved;
    const x509_Extensions& extensions = certificate.extensions.value();
    for (int i = 0; i < extensions.get_child_count(); ++i) {
        const x509_Extension& extension = *extensions[i];
        if (!isOid(extension.extnID, TRVASNOID::VALUE_ExtendedKeyUsage))
            continue;
        const unsigned char* value = nullptr;
        unsigned long length = 0;
        int rc = extension.extnValue.get_value(value, length);
        r_buffer_t view(value, length);
        asn_sequence_of<asn_oid> purposes;
        if (rc == 0)
            rc = purposes.read(view);
        // Bytes left over after the sequence make the extension malformed too.
        if (rc == 0 && view.length != 0)
            rc = ASN_UNCONSUMED_DATA;
        if (rc != 0)
            throw TRVASNException(kSource, __LINE__, rc, "extended key usage");
        for (int p = 0; p < purposes.get_child_count(); ++p) {
            if (isOid(*purposes[p], TRVASNOID::VALUE_SSLStepUpApproval)) {
                approved = 1;
                // Leaves only the inner loop: a later extended key usage extension is still parsed
                // and can still throw.
                break;
            }
        }
    }
    return approved;
}
