/*
 * MechanismInfoList: the mechanisms the token in one slot offers, read
 * afresh from the token by every constructor, in the order the token lists
 * them.  The token algorithms ask it whether the token hashes and signs in
 * one mechanism and whether a private-key operation may run as a signature.
 */
#ifndef MECHANISMINFOLIST_H
#define MECHANISMINFOLIST_H

#include "pkcs11types.h"

#include <vector>

class SlotManager;

// What a mechanism is used for here; CATEGORY_ANY is only a query value.
enum MechanismCategory : unsigned char {
    CATEGORY_ANY = 0,
    CATEGORY_OTHER = 1,
    CATEGORY_RSA_KEY_PAIR_GEN = 2,
    CATEGORY_DSA_KEY_PAIR_GEN = 3,
    CATEGORY_RSA = 4,
    CATEGORY_DSA = 5,
    CATEGORY_MD2 = 6,
    CATEGORY_MD5 = 7,
    CATEGORY_SHA1 = 8,
    CATEGORY_MD2_RSA = 9,
    CATEGORY_MD5_RSA = 10,
    CATEGORY_SHA1_RSA = 11,
    CATEGORY_SHA1_DSA = 12
};

struct MechanismInfo
{
    MechanismInfo(CK_MECHANISM_TYPE mechanismType, const CK_MECHANISM_INFO& mechanismInfo);

    // True when the entry is of the category (any, for CATEGORY_ANY) and
    // the token lets it sign.
    bool canSign(MechanismCategory wanted) const;

    static MechanismCategory categoryOf(CK_MECHANISM_TYPE mechanismType);

    CK_MECHANISM_TYPE type;
    CK_MECHANISM_INFO info;
    MechanismCategory category;
};

class MechanismInfoList
{
public:
    // C_GetMechanismList for the slot, then C_GetMechanismInfo for each
    // mechanism; no session is needed.  A failure leaves no list.
    explicit MechanismInfoList(SlotManager& slot);

    unsigned int getCount() const;
    // 571003 for an index not below getCount.
    CK_MECHANISM_TYPE getMechanismType(unsigned int index) const;
    bool hasMechanism(CK_MECHANISM_TYPE mechanismType) const;
    bool canSign(MechanismCategory category) const;

private:
    std::vector<MechanismInfo> m_entries;
};

#endif
