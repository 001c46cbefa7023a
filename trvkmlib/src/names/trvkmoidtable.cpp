/*
 * Encodes each given type once and keeps the OID object and a copy of its contents octets under
 * the same index, so both lookups answer with the same number. Each lookup scans in the order
 * given to the constructor and returns the first match.
 */
#include "trvkmoidtable.h"

#include "trvkmguard.h"

#include <cstring>

KMCMSOIDTable::KMCMSOIDTable(const TRVASNOID::Type* types, size_t count)
    : m_oids(new asn_oid[count]), m_entries(new Entry[count]()), m_count(count)
{
    for (size_t i = 0; i < count; ++i) {
        const TRVASNOID::arc_t* arcs = nullptr;
        unsigned arcCount = 0;
        TRVASNOID::getValue(types[i], arcs, arcCount);
        KMCMS_CheckASN(m_oids[i].set_value(arcs, arcCount), __LINE__);
        unsigned char room[64];
        buffer_t contents(room, sizeof room, ASN_ORDINARY);
        KMCMS_CheckASN(m_oids[i].get_value(contents), __LINE__);
        // Lengths outside 1 to kRoom (15) raise here, which keeps the copy below inside the entry
        // and the length within its one octet.
        if (contents.length == 0 || contents.length > kRoom)
            KMCMS_CheckASN(ASN_VALUE_OVERFLOW, __LINE__);
        m_entries[i].length = static_cast<unsigned char>(contents.length);
        std::memcpy(m_entries[i].contents, contents.data, contents.length);
    }
}

int KMCMSOIDTable::indexOf(const asn_oid& oid) const
{
    for (size_t i = 0; i < m_count; ++i)
        if (oid == m_oids[i])
            return int(i);
    return -1;
}

int KMCMSOIDTable::indexOf(const unsigned char* contents, size_t length) const
{
    // Known OIDs of one length mostly differ in their last octets.
    for (size_t i = 0; i < m_count; ++i) {
        const Entry& entry = m_entries[i];
        if (entry.length != length)
            continue;
        size_t left = length;
        while (left > 0 && entry.contents[left - 1] == contents[left - 1])
            --left;
        if (left == 0)
            return int(i);
    }
    return -1;
}
