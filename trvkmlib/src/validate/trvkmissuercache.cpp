/*
 * Answers which trusted certificates the key table holds for a subject, going to the table only as
 * far as its counters require. A lookup first compares the change and append counts, then the
 * number of records under the subject, and reads and checks the records again when neither settles
 * it. Decoded copies are made separately, per entry and thread. One mutex guards both stores, but
 * it is released during table reads, signature checks and decoding, so what was seen under it is
 * checked again before use.
 */
#include "trvkmissuercache.h"

#include "trvasnexception.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnkeyrecordflags.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkmguard.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

namespace {

// The name's DER, kept by the name: each step of a validation asks for the
// same issuer's name more than once.
std::string keyOf(const asn_x500name& subject)
{
    // The encoding comes back in two pieces, the header written into this small buffer and the
    // contents as a view; joined, they form the map key.
    unsigned char room[8];
    buffer_t header(room, sizeof room, ASN_ORDINARY);
    const r_buffer_t contents = TRVASNUtility::getKeptDEREncoding(subject, header);
    std::string key(reinterpret_cast<const char*>(header.data), header.length);
    key.append(reinterpret_cast<const char*>(contents.data), contents.length);
    return key;
}

}  // namespace

std::shared_ptr<const KMCMSIssuerCache::Trusted> KMCMSIssuerCache::trusted(TRVDBManager& manager,
                                                                           const asn_x500name& subject,
                                                                           const TRVKRYAlgorithmFactory* factory)
{
    // Both counts are read before anything they vouch for.
    uint64_t changes = 0, appends = 0;
    if (!manager.getKeyChangeCount(changes))
        return nullptr;
    // An empty entry means no trusted issuers, whereas null sends the caller to the table itself.
    if (!manager.isKeyEnabled())
        return std::make_shared<const Trusted>();
    // An append landing after this read leaves the entry stamped with the older count, so the next
    // lookup counts again instead of trusting it.
    const bool stamped = manager.getKeyAppendCount(appends);
    const std::string key = keyOf(subject);
    std::string indexKey;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A moved change count can affect any subject, so everything kept is dropped, decoded
        // copies included.
        if (changes != m_changes) {
            m_subjects.clear();
            m_decoded.clear();
            m_changes = changes;
        }
        auto found = m_subjects.find(key);
        if (found != m_subjects.end()) {
            if (stamped && found->second.counted && found->second.appends == appends)
                return found->second.trusted;
            // Copied out because the entry may be replaced once the lock is released.
            indexKey = found->second.indexKey;
        }
    }
    const unsigned int records = countOf(manager, subject, indexKey);
    // Most names asked for are those of the certificates being inserted:
    // nothing is kept for them, so they never crowd out the CAs.
    if (records == 0)
        return std::make_shared<const Trusted>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_subjects.find(key);
        // The lock was released while counting, so the entry is looked up afresh. With 2 records
        // kept at append count 10, an append under another subject makes that 11 but still counts
        // 2 here; the entry is restamped with 11 and served.
        if (changes == m_changes && found != m_subjects.end() && found->second.trusted->records == records) {
            found->second.counted = stamped;
            found->second.appends = appends;
            return found->second.trusted;
        }
    }
    std::shared_ptr<const Trusted> fresh = read(manager, subject, records, factory);
    if (indexKey.empty())
        indexKey = indexKeyOf(manager, subject);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread has moved the cache to a different change count meanwhile. The result still
    // answers this call but is not kept.
    if (changes != m_changes)
        return fresh;
    // A full map is emptied whole rather than entry by entry; callers holding entries keep them
    // alive through their shared pointers.
    if (m_subjects.size() >= MAX_SUBJECTS)
        m_subjects.clear();
    m_subjects[key] = Entry {fresh, stamped, appends, indexKey};
    return fresh;
}

// By the index key kept with the subject's entry where there is one, so
// that a count after each append derives nothing.
unsigned int KMCMSIssuerCache::countOf(TRVDBManager& manager, const asn_x500name& subject,
                                       const std::string& indexKey)
{
    unsigned int records = 0;
    const r_buffer_t view(reinterpret_cast<const unsigned char*>(indexKey.data()), indexKey.size());
    // Without a kept index key, or when the manager cannot count by it, the count goes by the
    // name.
    if (!indexKey.empty() && manager.getKeyCountByIndexKey(TRVDBManager::KEY_SUBJECT_NAME, view, records))
        return records;
    return manager.getKeyCountByIndex(TRVDBManager::KEY_SUBJECT_NAME, subject);
}

std::string KMCMSIssuerCache::indexKeyOf(TRVDBManager& manager, const asn_x500name& subject)
{
    TRVBuffer indexKey;
    if (!manager.getKeyIndexKey(TRVDBManager::KEY_SUBJECT_NAME, subject, indexKey))
        return std::string();
    return std::string(reinterpret_cast<const char*>(indexKey.getValue()), indexKey.getLength());
}

std::shared_ptr<const KMCMSIssuerCache::Trusted> KMCMSIssuerCache::read(TRVDBManager& manager,
                                                                        const asn_x500name& subject,
                                                                        unsigned int records,
                                                                        const TRVKRYAlgorithmFactory* factory)
{
    auto result = std::make_shared<Trusted>();
    // This is the count taken before the read and covers untrusted records too, so it can exceed
    // the number of certificates. A record appended in between makes the next count differ, and
    // the subject is read again.
    result->records = records;
    std::unique_ptr<TRVASNKeyRecordContainer> found(manager.getKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, subject));
    for (unsigned int i = 0; found && i < found->size(); ++i) {
        const TRVASNKeyRecord& record = *(*found)[i];
        long flags = 0;
        if (int rc = record.flags.get_value(flags))
            throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, rc, "");
        if ((flags & TRVASNKeyRecordFlags::TRUSTED) == 0)
            continue;
        const TRVBuffer der = TRVASNUtility::getDEREncoding(record.getCertificate());
        // Checked here once and kept with the entry, so later lookups need no signature check.
        const bool selfSigned = TRVKRYUtility::isSelfSigned(record.getCertificate(), factory);
        result->certificates.push_back(
            Certificate {std::vector<unsigned char>(der.getValue(), der.getValue() + der.getLength()), selfSigned});
    }
    return result;
}

std::shared_ptr<const KMCMSIssuerCache::Decoded> KMCMSIssuerCache::decodedForThisThread(
    const std::shared_ptr<const Trusted>& entry)
{
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Lent& lent : m_decoded)
            if (lent.entry == entry && lent.thread == self)
                return lent.decoded;
    }
    // Decoding runs without the lock. No other thread can add a copy for this thread's id, so no
    // second search is needed before storing.
    auto fresh = std::make_shared<Decoded>();
    for (const Certificate& certificate : entry->certificates) {
        auto copy = std::make_shared<x509_certificate>();
        TRVASNUtility::setDEREncoding(r_buffer_t(certificate.der.data(), certificate.der.size()), *copy);
        fresh->certificates.push_back(std::move(copy));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops the copy made earliest, however recently it was used; whoever still holds it is
    // unaffected.
    if (m_decoded.size() >= MAX_DECODED)
        m_decoded.pop_front();
    m_decoded.push_back(Lent {entry, self, fresh});
    return fresh;
}
