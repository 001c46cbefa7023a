#include "trvkmoidtable.h"

#include "trvkmguard.h"

KMCMSOIDTable::KMCMSOIDTable(const TRVASNOID::Type* types, size_t count)
    : m_oids(new asn_oid[count]), m_count(count)
{
    for (size_t i = 0; i < count; ++i) {
        const TRVASNOID::arc_t* arcs = nullptr;
        unsigned arcCount = 0;
        TRVASNOID::getValue(types[i], arcs, arcCount);
        KMCMS_CheckASN(m_oids[i].set_value(arcs, arcCount), __LINE__);
    }
}

int KMCMSOIDTable::indexOf(const asn_oid& oid) const
{
    for (size_t i = 0; i < m_count; ++i)
        if (oid == m_oids[i])
            return int(i);
    return -1;
}
