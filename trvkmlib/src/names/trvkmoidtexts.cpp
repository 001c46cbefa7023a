/*
 * Encodes each known OID, prints its dotted text and stores both in a vector whose entries are
 * chained by their last contents octet. The constructor sets all chain heads to -1 before the
 * first add, because add itself calls find to drop duplicates. A lookup then walks only the
 * entries that share the last octet it asks for.
 */
#include "trvkmoidtexts.h"

#include "trvkmguard.h"

#include "asn_oid.h"
#include "trvasnoid.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Algorithms of today's certificates and keys that have no built-in type.
const unsigned long kSHA256WithRSA[] = {1, 2, 840, 113549, 1, 1, 11};
const unsigned long kSHA384WithRSA[] = {1, 2, 840, 113549, 1, 1, 12};
const unsigned long kSHA512WithRSA[] = {1, 2, 840, 113549, 1, 1, 13};
const unsigned long kSHA224WithRSA[] = {1, 2, 840, 113549, 1, 1, 14};
const unsigned long kRSAPSS[] = {1, 2, 840, 113549, 1, 1, 10};
const unsigned long kECPublicKey[] = {1, 2, 840, 10045, 2, 1};
const unsigned long kECDSAWithSHA256[] = {1, 2, 840, 10045, 4, 3, 2};
const unsigned long kECDSAWithSHA384[] = {1, 2, 840, 10045, 4, 3, 3};
const unsigned long kPBES2[] = {1, 2, 840, 113549, 1, 5, 13};

struct Arcs {
    const unsigned long* arcs;
    unsigned count;
};
const Arcs kMore[] = {
    {kSHA256WithRSA, std::size(kSHA256WithRSA)},     {kSHA384WithRSA, std::size(kSHA384WithRSA)},
    {kSHA512WithRSA, std::size(kSHA512WithRSA)},     {kSHA224WithRSA, std::size(kSHA224WithRSA)},
    {kRSAPSS, std::size(kRSAPSS)},                   {kECPublicKey, std::size(kECPublicKey)},
    {kECDSAWithSHA256, std::size(kECDSAWithSHA256)}, {kECDSAWithSHA384, std::size(kECDSAWithSHA384)},
    {kPBES2, std::size(kPBES2)},
};

// The constructor walks the type numbers from 1 up to this one, so a type numbered above it gets
// no text unless this bound is raised.
const unsigned kLastType = TRVASNOID::PKCS7SignedDataID;

}  // namespace

KMCMSOIDTexts::KMCMSOIDTexts()
{
    std::fill(std::begin(m_first), std::end(m_first), -1);
    for (unsigned type = 1; type <= kLastType; ++type) {
        const TRVASNOID::arc_t* arcs = nullptr;
        unsigned count = 0;
        // Numbers for which getValue gives no arcs are skipped, so gaps in the enumeration do no
        // harm.
        if (TRVASNOID::getValue(TRVASNOID::Type(type), arcs, count))
            add(arcs, count);
    }
    for (const Arcs& more : kMore)
        add(more.arcs, more.count);
}

const KMCMSOIDTexts& KMCMSOIDTexts::known()
{
    // Kept to the end of the process, as a thread may still build an item
    // while it exits.
    static const KMCMSOIDTexts* const texts = new KMCMSOIDTexts;
    return *texts;
}

void KMCMSOIDTexts::add(const unsigned long* arcs, unsigned count)
{
    asn_oid oid;
    KMCMS_CheckASN(oid.set_value(arcs, count), __LINE__);
    unsigned char contentsRoom[64], dottedRoom[128];
    buffer_t contents(contentsRoom, sizeof contentsRoom, ASN_ORDINARY);
    buffer_t dotted(dottedRoom, sizeof dottedRoom, ASN_ORDINARY);
    KMCMS_CheckASN(oid.get_value(contents), __LINE__);
    KMCMS_CheckASN(oid.display(dotted), __LINE__);
    std::string key(reinterpret_cast<const char*>(contents.data), contents.length);
    // The first entry of an OID stays, so kMore may repeat a built-in type. An empty key has no
    // last octet to chain by.
    if (key.empty() || find(contents.data, contents.length) != nullptr)
        return;
    // Taken before key is moved from. The cast keeps octets from 128 up from becoming negative
    // indexes.
    int& first = m_first[static_cast<unsigned char>(key.back())];
    // The new entry goes to the front of its chain: 1.2.840.113549.1.1.11 ends in octet 11, so its
    // next takes the old m_first[11], and m_first[11] then becomes its index.
    m_entries.push_back({std::move(key), std::string(reinterpret_cast<const char*>(dotted.data), dotted.length), first});
    first = int(m_entries.size() - 1);
}

const char* KMCMSOIDTexts::find(const unsigned char* contents, size_t length) const
{
    if (length == 0)
        return nullptr;
    for (int at = m_first[contents[length - 1]]; at >= 0; at = m_entries[size_t(at)].next) {
        const Entry& entry = m_entries[size_t(at)];
        // The length is compared first, so memcmp stays within both buffers. The pointer returned
        // belongs to the table and must not be freed.
        if (entry.contents.size() == length && std::memcmp(entry.contents.data(), contents, length) == 0)
            return entry.dotted.c_str();
    }
    return nullptr;
}
