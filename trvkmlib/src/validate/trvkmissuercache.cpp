#include "trvkmissuercache.h"

#include "trvasncertificatecontainer.h"
#include "trvasnexception.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnkeyrecordflags.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkmguard.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

#include <memory>

namespace {

std::string keyOf(const asn_x500name& subject)
{
    const TRVBuffer der = TRVASNUtility::getDEREncoding(subject);
    return std::string(reinterpret_cast<const char*>(der.getValue()), der.getLength());
}

}  // namespace

TRVASNCertificateContainer* KMCMSIssuerCache::trusted(TRVDBManager& manager, const asn_x500name& subject,
                                                      bool selfSignedOnly, const TRVKRYAlgorithmFactory* factory)
{
    uint64_t changes = 0;
    if (!manager.getKeyChangeCount(changes))
        return nullptr;
    if (!manager.isKeyEnabled())
        return new TRVASNCertificateContainer(OWNERSHIP_OWNED);
    const unsigned int records = manager.getKeyCountByIndex(TRVDBManager::KEY_SUBJECT_NAME, subject);
    const std::string key = keyOf(subject);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (changes != m_changes) {
            m_subjects.clear();
            m_changes = changes;
        }
        auto found = m_subjects.find(key);
        if (found != m_subjects.end() && found->second.records == records)
            return copies(found->second, selfSignedOnly, factory);
    }
    Subject fresh = read(manager, subject, records);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (changes != m_changes)
        return copies(fresh, selfSignedOnly, factory);
    if (m_subjects.size() >= MAX_SUBJECTS)
        m_subjects.clear();
    return copies(m_subjects[key] = std::move(fresh), selfSignedOnly, factory);
}

KMCMSIssuerCache::Subject KMCMSIssuerCache::read(TRVDBManager& manager, const asn_x500name& subject,
                                                 unsigned int records)
{
    Subject result {records, {}};
    std::unique_ptr<TRVASNKeyRecordContainer> found(manager.getKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, subject));
    for (unsigned int i = 0; found && i < found->size(); ++i) {
        const TRVASNKeyRecord& record = *(*found)[i];
        long flags = 0;
        if (int rc = record.flags.get_value(flags))
            throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, rc, "");
        if ((flags & TRVASNKeyRecordFlags::TRUSTED) == 0)
            continue;
        const TRVBuffer der = TRVASNUtility::getDEREncoding(record.getCertificate());
        result.trusted.push_back(Kept {std::vector<unsigned char>(der.getValue(), der.getValue() + der.getLength()), -1});
    }
    return result;
}

// Under the mutex.  Each copy decodes the kept DER, so it shares nothing
// with the cache or with the table's records.
TRVASNCertificateContainer* KMCMSIssuerCache::copies(Subject& kept, bool selfSignedOnly,
                                                     const TRVKRYAlgorithmFactory* factory)
{
    std::unique_ptr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
    for (Kept& certificate : kept.trusted) {
        std::unique_ptr<x509_certificate> copy(new x509_certificate);
        TRVASNUtility::setDEREncoding(r_buffer_t(certificate.der.data(), certificate.der.size()), *copy);
        if (selfSignedOnly && certificate.selfSigned < 0)
            certificate.selfSigned = TRVKRYUtility::isSelfSigned(*copy, factory) ? 1 : 0;
        if (selfSignedOnly && certificate.selfSigned == 0)
            continue;
        if (result->push_back(copy.get()))
            copy.release();
    }
    return result.release();
}
