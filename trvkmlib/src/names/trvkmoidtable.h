// Known OBJECT IDENTIFIERs held as their contents octets, to tell which of
// them an OID read from DER is.  A read OID is held in its shortest form
// too, so comparing the two compares bytes, where matching arcs decodes
// the read OID's arcs again for every entry.  A table is made once and
// never changed: any thread may look up in it.
#ifndef TRVKMOIDTABLE_H
#define TRVKMOIDTABLE_H

#include "asn_oid.h"
#include "trvasnoid.h"

#include <cstddef>
#include <memory>

class KMCMSOIDTable {
public:
    // The types, in the order a lookup tries them: a type a name or a list
    // holds often goes first.  Raises TRVASNException for a type without
    // an encoding.
    KMCMSOIDTable(const TRVASNOID::Type* types, size_t count);
    KMCMSOIDTable(const KMCMSOIDTable&) = delete;
    KMCMSOIDTable& operator=(const KMCMSOIDTable&) = delete;

    // The index among the types of the one that equals oid, or -1.
    int indexOf(const asn_oid& oid) const;

private:
    std::unique_ptr<asn_oid[]> m_oids;
    size_t m_count;
};

#endif
