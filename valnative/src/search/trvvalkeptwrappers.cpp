/*
 * Looks up wrappers by certificate bytes, which pass through two tables: m_seen notes the request
 * that first met them, and m_kept holds the wrapper once a later request asks. Each return from
 * find goes through noted, which records the answer in m_last for answered to repeat. nextRequest
 * has to be called between requests, because the counter alone tells a repeat within one request
 * from a second request.
 */
#include "trvvalkeptwrappers.h"

#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvexception.h"
#include "trvvalcert.h"
#include "trvvalcheck.h"
#include "x509_certificate.h"

namespace {

// The contents octets the certificate keeps; null where it keeps none.
const buffer_t* keptEncoding(const x509_certificate& certificate)
{
    if (!certificate.is_present() || certificate.get_encoding() != 0)
        return nullptr;
    return &certificate.get_cached_encoding();
}

}  // namespace

std::shared_ptr<TRVValCert> TRVValKeptWrappers::find(const std::string& bytes, const x509_certificate& certificate,
                                                     const Maker& make)
{
    const auto kept = m_kept.find(bytes);
    if (kept != m_kept.end())
        return noted(certificate, kept->second);
    const auto seen = m_seen.find(bytes);
    if (seen == m_seen.end()) {
        // Emptying the whole table loses no wrapper; forgotten bytes just count as first met
        // again.
        if (m_seen.size() >= MAX_SEEN)
            m_seen.clear();
        m_seen.emplace(bytes, m_request);
        return noted(certificate, nullptr);
    }
    // Bytes first met in request 5 get null for the rest of request 5, and a wrapper is made from
    // request 6 on.
    if (seen->second == m_request)
        return noted(certificate, nullptr);
    std::shared_ptr<TRVValCert> wrapper = made(certificate, make);
    if (!wrapper)
        return noted(certificate, nullptr);
    // Callers that share a dropped wrapper keep it alive through their own pointer.
    if (m_kept.size() >= MAX_KEPT)
        m_kept.clear();
    m_kept.emplace(bytes, wrapper);
    return noted(certificate, wrapper);
}

std::shared_ptr<TRVValCert> TRVValKeptWrappers::noted(const x509_certificate& certificate,
                                                      std::shared_ptr<TRVValCert> wrapper)
{
    const buffer_t* encoding = keptEncoding(certificate);
    // Without a kept encoding m_last is reset, and its null certificate matches no later question.
    m_last = encoding ? Last {&certificate, encoding->data, encoding->length, m_request, wrapper} : Last();
    return wrapper;
}

bool TRVValKeptWrappers::answered(const x509_certificate& certificate, std::shared_ptr<TRVValCert>& wrapper) const
{
    if (m_last.certificate != &certificate || m_last.request != m_request)
        return false;
    const buffer_t* encoding = keptEncoding(certificate);
    if (!encoding || encoding->data != m_last.encoding || encoding->length != m_last.length)
        return false;
    // The wrapper may be null here: true means the answer is known, not that a wrapper exists.
    wrapper = m_last.wrapper;
    return true;
}

// Over a copy decoded from the certificate's DER, so that it holds its
// bytes as read as the certificate did.
std::shared_ptr<TRVValCert> TRVValKeptWrappers::made(const x509_certificate& certificate, const Maker& make)
{
    try {
        const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate);
        std::unique_ptr<x509_certificate> copy(new x509_certificate);
        TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), *copy);
        // The wrapper owns the copy from its first member on.
        return std::shared_ptr<TRVValCert>(make(copy.release()));
    } catch (const TRVException& e) {
        TRVValCheck::trace(e);
        return nullptr;
    }
}
