/*
 * Takes a snapshot of a slot's mechanisms and answers questions about it without further Cryptoki
 * calls. The constructor asks the slot's client for the mechanism types and then for each type's
 * record, and every entry gets its category from a fixed table as it is built. Later lookups scan
 * the entries, which keep the client's order.
 */
#include "mechanisminfolist.h"

#include "pkcs11client.h"
#include "slotmanager.h"
#include "trverrorcodes.h"
#include "trvexception.h"

#include <algorithm>

namespace {

const char kUnit[] = "pkcs11/src/mechanisminfolist";

const struct {
    CK_MECHANISM_TYPE type;
    MechanismCategory category;
} kCategories[] = {
    {CKM_RSA_PKCS_KEY_PAIR_GEN, CATEGORY_RSA_KEY_PAIR_GEN},
    {CKM_DSA_KEY_PAIR_GEN, CATEGORY_DSA_KEY_PAIR_GEN},
    {CKM_RSA_PKCS, CATEGORY_RSA},
    {CKM_RSA_X_509, CATEGORY_RSA},
    {CKM_DSA, CATEGORY_DSA},
    {CKM_MD2, CATEGORY_MD2},
    {CKM_MD5, CATEGORY_MD5},
    {CKM_SHA_1, CATEGORY_SHA1},
    {CKM_MD2_RSA_PKCS, CATEGORY_MD2_RSA},
    {CKM_MD5_RSA_PKCS, CATEGORY_MD5_RSA},
    {CKM_SHA1_RSA_PKCS, CATEGORY_SHA1_RSA},
    {CKM_DSA_SHA1, CATEGORY_SHA1_DSA},
};

} // namespace

MechanismInfo::MechanismInfo(CK_MECHANISM_TYPE mechanismType, const CK_MECHANISM_INFO& mechanismInfo)
    : type(mechanismType), info(mechanismInfo), category(categoryOf(mechanismType))
{
}

MechanismCategory MechanismInfo::categoryOf(CK_MECHANISM_TYPE mechanismType)
{
    // A mechanism outside the table is still listed, as CATEGORY_OTHER.
    for (const auto& entry : kCategories)
        if (entry.type == mechanismType)
            return entry.category;
    return CATEGORY_OTHER;
}

bool MechanismInfo::canSign(MechanismCategory wanted) const
{
    // Categories match exactly: CKM_SHA1_RSA_PKCS is CATEGORY_SHA1_RSA, so asking for CATEGORY_RSA
    // does not find it.
    if (wanted != CATEGORY_ANY && wanted != category)
        return false;
    return (info.flags & CKF_SIGN) != 0;
}

MechanismInfoList::MechanismInfoList(SlotManager& slot)
{
    PKCS11Client& client = *slot.getClient();
    PKCS11MechanismList types;
    client.getMechanismList(slot.getSlotId(), types);
    m_entries.reserve(types.size());
    for (const CK_MECHANISM_TYPE type : types) {
        CK_MECHANISM_INFO info;
        // A query that raises here abandons the whole list, so a constructed list has a record for
        // each type.
        client.getMechanismInfo(slot.getSlotId(), type, info);
        m_entries.emplace_back(type, info);
    }
}

unsigned int MechanismInfoList::getCount() const
{
    return static_cast<unsigned int>(m_entries.size());
}

CK_MECHANISM_TYPE MechanismInfoList::getMechanismType(unsigned int index) const
{
    // Valid indexes run from 0 to getCount() - 1; an empty list refuses every index.
    if (index >= m_entries.size())
        throw TRVException(kUnit, __LINE__, TRV_ERR_RANGE_EXCEEDED, "");
    return m_entries[index].type;
}

bool MechanismInfoList::hasMechanism(CK_MECHANISM_TYPE mechanismType) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [mechanismType](const MechanismInfo& entry) { return entry.type == mechanismType; });
}

bool MechanismInfoList::canSign(MechanismCategory category) const
{
    // One entry must have both the category and the signing flag; two entries with one each do not
    // count.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [category](const MechanismInfo& entry) { return entry.canSign(category); });
}
