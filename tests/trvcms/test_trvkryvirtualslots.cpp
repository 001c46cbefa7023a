// Virtual slot order of the crypto framework's interfaces.  Providers and
// the composite factory are built against this layout (a maker's position is
// its method ID), so a reordered declaration must fail here, not in a plug-in.
//
// Read through the Itanium C++ ABI: a pointer to a virtual member holds one
// plus the member's offset in the vtable, and a virtual destructor takes two
// slots (complete and deleting), so the first member after it is slot 2.
#include "trvkryalgorithmfactory.h"
#include "trvkryattachinfo.h"
#include "trvpkcs11exception.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a pointer to a member function into its vtable slot, or -1 when the function is not
// virtual. Taking the class as part of a deduced type lets one function serve every interface.
template <class Member>
long slotOf(Member member)
{
    // The pointer must be two words, the function word and the adjustment to this; with any other
    // size the memcpy below would read past the member or miss part of it.
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t words[2];
    // The language has no cast from a member pointer to an integer, so the bytes are copied out.
    std::memcpy(words, &member, sizeof words);
    // An odd first word marks a virtual function, since ordinary function addresses are even here.
    // With 8-byte pointers slot 2 is stored as 1 + 2 * 8 = 17, and (17 - 1) / 8 gives 2 back. Slot
    // 0 is stored as 1, so it is still told apart from a non-virtual function.
    return (words[0] & 1) == 0 ? -1 : static_cast<long>((words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

struct Slot
{
    std::string member;
    // Is -1 once a member stops being virtual, which matches no expected value in the tables.
    long actual;
    long expected;
};

// The member's text becomes the label in a failure, and its address goes to slotOf(). The member
// must be accessible and not overloaded, or the template argument cannot be deduced.
#define SLOT(member, expected) Slot{#member, slotOf(&member), expected}

// Taking the array by reference lets the compiler deduce N, so rows can be added without keeping a
// count.
template <size_t N>
void expectSlots(const Slot (&slots)[N])
{
    // EXPECT_EQ carries on after a failure. One inserted virtual function shifts all the later
    // ones, so the first member reported is the place to look.
    for (const Slot& s : slots)
        EXPECT_EQ(s.actual, s.expected) << s.member;
}

using F = TRVKRYAlgorithmFactory;

TEST(TRVKRYVirtualSlots, FactoryMakersInMethodIdOrder)
{
    // Slots 2 to 46 are listed without a gap: duplicate, then the 42 makers from 3 to 44, then the
    // two identity functions. Swapping two neighbours therefore fails on two rows, and a function
    // declared between them fails on every row after it.
    const Slot slots[] = {
        SLOT(F::duplicate, 2),
        SLOT(F::make_Default_RandomDataGenAlgorithm, 3),
        SLOT(F::make_RSA_PublicKeyGenAlgorithm, 4),
        SLOT(F::make_DSA_PublicKeyGenAlgorithm, 5),
        SLOT(F::make_DES_SecretKeyGenAlgorithm, 6),
        SLOT(F::make_DES2KEY_SecretKeyGenAlgorithm, 7),
        SLOT(F::make_DES3KEY_SecretKeyGenAlgorithm, 8),
        SLOT(F::make_RC2_SecretKeyGenAlgorithm, 9),
        SLOT(F::make_RC4_SecretKeyGenAlgorithm, 10),
        SLOT(F::make_PBEDESWithMD2_SecretKeyGenAlgorithm, 11),
        SLOT(F::make_PBEDESWithMD5_SecretKeyGenAlgorithm, 12),
        SLOT(F::make_PBEDESWithSHA1_SecretKeyGenAlgorithm, 13),
        SLOT(F::make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm, 14),
        SLOT(F::make_PFXRC2WithSHA1_SecretKeyGenAlgorithm, 15),
        SLOT(F::make_PFXRC4WithSHA1_SecretKeyGenAlgorithm, 16),
        SLOT(F::make_MD2_DigestAlgorithm, 17),
        SLOT(F::make_MD5_DigestAlgorithm, 18),
        SLOT(F::make_SHA1_DigestAlgorithm, 19),
        SLOT(F::make_MD2_KeyedDigestAlgorithm, 20),
        SLOT(F::make_MD5_KeyedDigestAlgorithm, 21),
        SLOT(F::make_SHA1_KeyedDigestAlgorithm, 22),
        SLOT(F::make_MD2WithRSA_SignatureAlgorithm, 23),
        SLOT(F::make_MD5WithRSA_SignatureAlgorithm, 24),
        SLOT(F::make_SHA1WithRSA_SignatureAlgorithm, 25),
        SLOT(F::make_SHA1WithDSA_SignatureAlgorithm, 26),
        SLOT(F::make_MD2WithRSA_VerificationAlgorithm, 27),
        SLOT(F::make_MD5WithRSA_VerificationAlgorithm, 28),
        SLOT(F::make_SHA1WithRSA_VerificationAlgorithm, 29),
        SLOT(F::make_SHA1WithDSA_VerificationAlgorithm, 30),
        SLOT(F::make_RSAPKCS_EncryptionAlgorithm, 31),
        SLOT(F::make_DESCBCIV8_EncryptionAlgorithm, 32),
        SLOT(F::make_DES2KEYEDECBCIV8_EncryptionAlgorithm, 33),
        SLOT(F::make_DES3KEYEDECBCIV8_EncryptionAlgorithm, 34),
        SLOT(F::make_RC2CBCIV8_EncryptionAlgorithm, 35),
        SLOT(F::make_RC4_EncryptionAlgorithm, 36),
        SLOT(F::make_RSAPKCS_DecryptionAlgorithm, 37),
        SLOT(F::make_DESCBCIV8_DecryptionAlgorithm, 38),
        SLOT(F::make_DES2KEYEDECBCIV8_DecryptionAlgorithm, 39),
        SLOT(F::make_DES3KEYEDECBCIV8_DecryptionAlgorithm, 40),
        SLOT(F::make_RC2CBCIV8_DecryptionAlgorithm, 41),
        SLOT(F::make_RC4_DecryptionAlgorithm, 42),
        SLOT(F::make_BASE64_EncodeAlgorithm, 43),
        SLOT(F::make_BASE64_DecodeAlgorithm, 44),
        SLOT(F::isKindOf, 45),
        SLOT(F::getInstanceName, 46),
    };
    expectSlots(slots);
}

TEST(TRVKRYVirtualSlots, AlgorithmInterfacesAttachInfosKeyAndException)
{
    using Info = TRVKRYAttachInfo;
    // A derived interface appends its own virtual functions to those of its base. TRVKRYAlgorithm
    // fills slots 2 and 3, so each algorithm interface starts at 4, and a virtual function added
    // to the base would move them all. An override keeps the slot of the function it replaces,
    // which is why getInstanceName is 4 both in OBJECT and in NQV_SOFTWARE_CSP. Digest, sign,
    // verify, encrypt, decrypt, encode and decode share one order: the single call, then init,
    // update and final.
    const Slot slots[] = {
        SLOT(TRVKRYAlgorithm::isKindOf, 2),
        SLOT(TRVKRYAlgorithm::getInstanceName, 3),
        SLOT(TRVKRYDigestAlgorithm::digestData, 4),
        SLOT(TRVKRYDigestAlgorithm::digestDataInit, 5),
        SLOT(TRVKRYDigestAlgorithm::digestDataUpdate, 6),
        SLOT(TRVKRYDigestAlgorithm::digestDataFinal, 7),
        SLOT(TRVKRYSignatureAlgorithm::signData, 4),
        SLOT(TRVKRYSignatureAlgorithm::signDataInit, 5),
        SLOT(TRVKRYSignatureAlgorithm::signDataUpdate, 6),
        SLOT(TRVKRYSignatureAlgorithm::signDataFinal, 7),
        SLOT(TRVKRYVerificationAlgorithm::verifyData, 4),
        SLOT(TRVKRYVerificationAlgorithm::verifyDataInit, 5),
        SLOT(TRVKRYVerificationAlgorithm::verifyDataUpdate, 6),
        SLOT(TRVKRYVerificationAlgorithm::verifyDataFinal, 7),
        SLOT(TRVKRYEncryptionAlgorithm::encryptData, 4),
        SLOT(TRVKRYEncryptionAlgorithm::encryptDataInit, 5),
        SLOT(TRVKRYEncryptionAlgorithm::encryptDataUpdate, 6),
        SLOT(TRVKRYEncryptionAlgorithm::encryptDataFinal, 7),
        SLOT(TRVKRYEncryptionAlgorithm::getKeyRecoveryBlock, 8),
        SLOT(TRVKRYDecryptionAlgorithm::decryptData, 4),
        SLOT(TRVKRYDecryptionAlgorithm::decryptDataInit, 5),
        SLOT(TRVKRYDecryptionAlgorithm::decryptDataUpdate, 6),
        SLOT(TRVKRYDecryptionAlgorithm::decryptDataFinal, 7),
        SLOT(TRVKRYEncodeAlgorithm::encodeData, 4),
        SLOT(TRVKRYEncodeAlgorithm::encodeDataInit, 5),
        SLOT(TRVKRYEncodeAlgorithm::encodeDataUpdate, 6),
        SLOT(TRVKRYEncodeAlgorithm::encodeDataFinal, 7),
        SLOT(TRVKRYDecodeAlgorithm::decodeData, 4),
        SLOT(TRVKRYDecodeAlgorithm::decodeDataInit, 5),
        SLOT(TRVKRYDecodeAlgorithm::decodeDataUpdate, 6),
        SLOT(TRVKRYDecodeAlgorithm::decodeDataFinal, 7),
        SLOT(TRVKRYPublicKeyGenAlgorithm::generateKeyPair, 4),
        SLOT(TRVKRYRandomDataGenAlgorithm::generateRandomData, 4),
        SLOT(TRVKRYRandomDataGenAlgorithm::updateSeed, 5),
        SLOT(TRVKRYSecretKeyGenAlgorithm::generateKey, 4),
        SLOT(TRVKRYSecretKeyGenAlgorithm::generateInitVector, 5),
        SLOT(Info::OBJECT::duplicate, 2),
        SLOT(Info::OBJECT::isKindOf, 3),
        SLOT(Info::OBJECT::getInstanceName, 4),
        SLOT(Info::NQV_SOFTWARE_CSP::getInstanceName, 4),
        // The key's destructor is not virtual: dump is its only slot.
        SLOT(TRVKRYKey::dump, 0),
        SLOT(TRVPKCS11Exception::isKindOf, 2),
        SLOT(TRVPKCS11Exception::getInstanceName, 3),
        SLOT(TRVPKCS11Exception::dump, 4),
        SLOT(TRVPKCS11Exception::trace, 5),
    };
    expectSlots(slots);
}

} // namespace
