// The attribute types a distinguished name's item is taken apart into, and
// the item's field each one fills.  The fields are numbered in the order
// they are handed out (CN, C, L, ST, PC, E, O, OU): the first failed field
// in this order is the one raised, whichever other fields the name holds.
// Made once and never changed: any thread may look up in it.
#ifndef TRVKMTAKENAPARTTYPES_H
#define TRVKMTAKENAPARTTYPES_H

#include "trvkmdn.h"
#include "trvkmoidtable.h"

#include <cstddef>

class KMCMSTakenApartTypes {
public:
    static const int kCount = 8;

    // The process's table.
    static const KMCMSTakenApartTypes& known();

    // The field the type fills, or -1 for a type the item has no field for.
    int fieldOf(const asn_oid& type) const { return fieldAt(m_table.indexOf(type)); }
    int fieldOf(const unsigned char* contents, size_t length) const
    {
        return fieldAt(m_table.indexOf(contents, length));
    }

    // The places of the item's fields, by field number.
    static void outputsOf(TRVKM_DNItem& item, char** (&outputs)[kCount]);

private:
    KMCMSTakenApartTypes();

    int fieldAt(int found) const { return found >= 0 ? m_fieldOf[found] : -1; }

    KMCMSOIDTable m_table;
    int m_fieldOf[kCount] = {};
};

#endif
