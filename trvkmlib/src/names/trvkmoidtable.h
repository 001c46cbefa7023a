// Known OBJECT IDENTIFIERs held as their contents octets, to tell which of
// them an OID read from DER is.  A lookup by the contents octets of the
// element as written compares a few bytes per entry, with no object and no
// arcs; a lookup by an object compares its held contents the same way.  A
// table is made once and never changed: any thread may look up in it.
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
    // The same for an OID given by its contents octets.
    int indexOf(const unsigned char* contents, size_t length) const;

private:
    // Every known type's contents fit in this many octets.
    static const size_t kRoom = 15;
    struct Entry {
        unsigned char length;
        unsigned char contents[kRoom];
    };

    std::unique_ptr<asn_oid[]> m_oids;
    std::unique_ptr<Entry[]> m_entries;
    size_t m_count;
};

#endif
