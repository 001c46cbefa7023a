#include "trvvalkeptwrappers.h"

#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvexception.h"
#include "trvvalcert.h"
#include "trvvalcheck.h"
#include "x509_certificate.h"

std::shared_ptr<TRVValCert> TRVValKeptWrappers::find(const std::string& bytes, const x509_certificate& certificate,
                                                     const Maker& make)
{
    const auto kept = m_kept.find(bytes);
    if (kept != m_kept.end())
        return kept->second;
    const auto seen = m_seen.find(bytes);
    if (seen == m_seen.end()) {
        if (m_seen.size() >= MAX_SEEN)
            m_seen.clear();
        m_seen.emplace(bytes, m_request);
        return nullptr;
    }
    if (seen->second == m_request)
        return nullptr;
    std::shared_ptr<TRVValCert> wrapper = made(certificate, make);
    if (!wrapper)
        return nullptr;
    if (m_kept.size() >= MAX_KEPT)
        m_kept.clear();
    m_kept.emplace(bytes, wrapper);
    return wrapper;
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
