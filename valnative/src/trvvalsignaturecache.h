/*
 * TRVValSignatureCache: the signatures a validator has seen verify, so that
 * a certificate or revocation list checked again under the same key needs
 * no second public-key operation.  An entry is the exact input of the
 * check, all of it kept and compared byte for byte: the factory, the
 * signature algorithm's DER, the issuer's subjectPublicKeyInfo DER, the
 * signature's DER and the signed bytes.  Only successes are kept, so a hit
 * answers what the check itself would answer; anything else is checked.
 *
 * Bounded: at most MAX_ENTRIES entries and MAX_BYTES of entries in all;
 * an input larger than MAX_ENTRY_BYTES is never kept, and the oldest entry
 * goes first.  A cache belongs to one validator object and, like it, is
 * not for use by two threads at once.
 */
#ifndef TRVVALSIGNATURECACHE_H
#define TRVVALSIGNATURECACHE_H

#include "asn_buffer.h"

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

class AlgorithmIdentifier;
class asn_bitstring;
class SubjectPublicKeyInfo;
class TRVKRYAlgorithmFactory;

class TRVValSignatureCache {
public:
    static const size_t MAX_ENTRIES = 256;
    static const size_t MAX_BYTES = 4u << 20;
    static const size_t MAX_ENTRY_BYTES = 256u << 10;

    TRVValSignatureCache() = default;
    TRVValSignatureCache(const TRVValSignatureCache&) = delete;
    TRVValSignatureCache& operator=(const TRVValSignatureCache&) = delete;

    // The entry for one check; false when a part cannot be encoded (such
    // a check is never cached).
    static bool entryOf(const AlgorithmIdentifier& algorithm, const SubjectPublicKeyInfo& key,
                        const asn_bitstring& signature, const r_buffer_t& data, const TRVKRYAlgorithmFactory* factory,
                        std::string& entry);

    bool verified(const std::string& entry) const { return m_entries.count(entry) != 0; }
    void remember(std::string entry);

    size_t size() const { return m_entries.size(); }
    size_t bytes() const { return m_bytes; }

private:
    std::unordered_set<std::string> m_entries;
    std::deque<const std::string*> m_order;   // oldest first, into m_entries
    size_t m_bytes = 0;
};

#endif
