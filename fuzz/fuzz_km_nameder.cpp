// A name's item made from its DER alone, on hostile bytes: null, or the
// item of the decoded name field for field and byte for byte; null
// wherever the decode refuses the bytes or taking the decoded name apart
// raises.
#include "asn_x500name.h"
#include "trvexception.h"
#include "trvkmdnder.h"
#include "trvkmnameder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct ItemDeleter {
    void operator()(TRVKM_DNItem* item) const { TRVKM_FreeDNItem(item); }
};
using ItemPtr = std::unique_ptr<TRVKM_DNItem, ItemDeleter>;

bool sameText(const char* a, const char* b)
{
    return a == nullptr ? b == nullptr : b != nullptr && std::strcmp(a, b) == 0;
}

bool sameItem(const TRVKM_DNItem& a, const TRVKM_DNItem& b)
{
    char* const TRVKM_DNItem::*const texts[] = {
        &TRVKM_DNItem::commonName,   &TRVKM_DNItem::organizationUnitName, &TRVKM_DNItem::organizationName,
        &TRVKM_DNItem::localityName, &TRVKM_DNItem::stateOrProvinceName,  &TRVKM_DNItem::postalCode,
        &TRVKM_DNItem::countryName};
    for (auto text : texts)
        if (!sameText(a.*text, b.*text))
            return false;
    for (size_t i = 0; i < sizeof a.optionalFields / sizeof a.optionalFields[0]; ++i)
        if (!sameText(a.optionalFields[i], b.optionalFields[i]))
            return false;
    return a.nameBERLen == b.nameBERLen && std::memcmp(a.nameBER, b.nameBER, a.nameBERLen) == 0;
}

// The decoded name's item; null where the decode refuses or the taking
// apart raises.
ItemPtr decodedItem(const KMCMSDERPart& der)
{
    asn_x500name name;
    r_buffer_t view(der.bytes(), der.length());
    if (name.read(view) != 0 || view.length != 0)
        return nullptr;
    try {
        return ItemPtr(KMCMS_GetDNFromAsnName(name, der));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<KMCMSDERPart> der;
    try {
        der.reset(new KMCMSDERPart(data, size));
    } catch (const TRVException&) {
        return 0;  // not one element: no name a record holds
    }
    const ItemPtr fast(KMCMS_GetDNFromNameDER(*der));
    if (fast == nullptr)
        return 0;
    const ItemPtr decoded = decodedItem(*der);
    if (decoded == nullptr || !sameItem(*fast, *decoded))
        std::abort();
    return 0;
}
