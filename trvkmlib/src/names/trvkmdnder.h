// A distinguished name's item where its encoding is already at hand, as
// an element of the record's one write.
#ifndef TRVKMDNDER_H
#define TRVKMDNDER_H

#include "trvkmderpart.h"
#include "trvkmdn.h"

TRVKM_DNItem* KMCMS_GetDNFromAsnName(const asn_x500name& name, const KMCMSDERPart& der);

// An item holding only a copy of the name's bytes; raises std::bad_alloc.
TRVKM_DNItem* KMCMS_NewDNItem(const KMCMSDERPart& der);

#endif
