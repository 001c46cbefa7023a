/*
 * Builds a byte string that identifies one signature check and keeps the strings of checks that
 * succeeded. entryOf makes the string that verified looks up and remember stores. m_entries,
 * m_order and m_bytes describe the same set and must change together.
 */
#include "trvvalsignaturecache.h"

#include "algorithmidentifier.h"
#include "asn_bitstring.h"
#include "subjectpublickeyinfo.h"

#include <cstdint>

namespace {

// Each part with its length before it, so no two inputs make one entry.
void appendPart(std::string& entry, const unsigned char* bytes, size_t length)
{
    const uint64_t n = length;
    entry.append(reinterpret_cast<const char*>(&n), sizeof n);
    entry.append(reinterpret_cast<const char*>(bytes), length);
}

bool appendDER(std::string& entry, const asn_object& object)
{
    alignas(16) unsigned char room[1024];
    buffer_t der(room, sizeof room, ASN_ORDINARY);
    if (object.write(der) != 0)
        return false;
    appendPart(entry, der.data, der.length);
    return true;
}

}  // namespace

const size_t TRVValSignatureCache::MAX_ENTRIES;
const size_t TRVValSignatureCache::MAX_BYTES;
const size_t TRVValSignatureCache::MAX_ENTRY_BYTES;

bool TRVValSignatureCache::entryOf(const AlgorithmIdentifier& algorithm, const SubjectPublicKeyInfo& key,
                                   const asn_bitstring& signature, const r_buffer_t& data,
                                   const TRVKRYAlgorithmFactory* factory, std::string& entry)
{
    entry.clear();
    if (data.length > MAX_ENTRY_BYTES)
        return false;
    entry.reserve(data.length + 1024);
    const uintptr_t id = reinterpret_cast<uintptr_t>(factory);
    entry.append(reinterpret_cast<const char*>(&id), sizeof id);
    if (!appendDER(entry, algorithm) || !appendDER(entry, key) || !appendDER(entry, signature))
        return false;
    appendPart(entry, data.data, data.length);
    // Prefixes and DER parts count too, so data of exactly MAX_ENTRY_BYTES passes the first test
    // and fails here.
    return entry.size() <= MAX_ENTRY_BYTES;
}

void TRVValSignatureCache::remember(std::string entry)
{
    // A repeat must not be queued: m_order would hold its pointer twice, and evicting one would
    // leave the other dangling. It keeps its old place in the queue.
    if (entry.size() > MAX_ENTRY_BYTES || verified(entry))
        return;
    while (!m_order.empty() && (m_entries.size() >= MAX_ENTRIES || m_bytes + entry.size() > MAX_BYTES)) {
        const auto oldest = m_entries.find(*m_order.front());
        m_bytes -= oldest->size();
        m_entries.erase(oldest);
        m_order.pop_front();
    }
    entry.shrink_to_fit();   // built with room to spare; kept at its size
    m_bytes += entry.size();
    // Pointers to unordered_set elements survive rehashing, so those in m_order stay valid until
    // their entry is erased.
    m_order.push_back(&*m_entries.insert(std::move(entry)).first);
}
