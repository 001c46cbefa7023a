// A distinguished name's item where its encoding is already at hand, as
// an element of the record's one write.
#ifndef TRVKMDNDER_H
#define TRVKMDNDER_H

#include "trvkmderpart.h"
#include "trvkmdn.h"

TRVKM_DNItem* KMCMS_GetDNFromAsnName(const asn_x500name& name, const KMCMSDERPart& der);

#endif
