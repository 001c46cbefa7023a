// A distinguished name's item made from the name's DER alone, without the
// name's objects: the item KMCMS_GetDNFromAsnName gives for the name
// decoded, or null where the bytes hold anything this reading does not
// take exactly as the decode would (the caller then decodes them).
#ifndef TRVKMNAMEDER_H
#define TRVKMNAMEDER_H

#include "trvkmderpart.h"
#include "trvkmdn.h"

// Null for bytes that are not a Name in DER, and for the ones read here
// more strictly than the decode reads them: lengths in their shortest
// form of at most two octets (names up to 64 KiB), one-octet identifiers, OBJECT IDENTIFIERs in their shortest form,
// values that are PrintableString, IA5String, UTF8String or TeletexString
// held in their character sets (no NUL, UTF-8 of RFC 3629, T.61 that has
// a Latin-1 form).  Where memory runs out it raises as the decoded path
// does: std::bad_alloc, or the runtime's out-of-memory text from a
// conversion.
TRVKM_DNItem* KMCMS_GetDNFromNameDER(const KMCMSDERPart& name);

#endif
