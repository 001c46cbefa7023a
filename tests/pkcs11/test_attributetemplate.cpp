// Attribute templates: the widths the platform's Cryptoki ABI gives numbers
// and flags, type order, replacement, and the getters.
#include "pkcs11attributetemplate.h"

#include <gtest/gtest.h>

namespace {

// One row per attribute type: the length its placeholder must have once added without a value, and
// the kind the template class reports for it. Length 0 means that the type alone does not fix a
// size.
struct PlaceholderCase {
    CK_ATTRIBUTE_TYPE type;
    unsigned int length;
    PKCS11AttributeTemplate::ValueKind kind;
};

// Numbers reserve the width of a CK_ULONG and flags one byte; strings, byte arrays, dates and
// types of unknown kind reserve nothing.
const PlaceholderCase kPlaceholders[] = {
    {CKA_CLASS, sizeof(CK_ULONG), PKCS11AttributeTemplate::KIND_ULONG},
    {CKA_MODULUS_BITS, sizeof(CK_ULONG), PKCS11AttributeTemplate::KIND_ULONG},
    {CKA_VALUE_LEN, sizeof(CK_ULONG), PKCS11AttributeTemplate::KIND_ULONG},
    {CKA_TOKEN, 1, PKCS11AttributeTemplate::KIND_BOOL},
    {CKA_SIGN, 1, PKCS11AttributeTemplate::KIND_BOOL},
    {CKA_DERIVE, 1, PKCS11AttributeTemplate::KIND_BOOL},
    {CKA_MODIFIABLE, 1, PKCS11AttributeTemplate::KIND_BOOL},
    {CKA_LABEL, 0, PKCS11AttributeTemplate::KIND_STRING},
    {CKA_MODULUS, 0, PKCS11AttributeTemplate::KIND_BYTES},
    {CKA_COEFFICIENT, 0, PKCS11AttributeTemplate::KIND_BYTES},
    {CKA_BASE, 0, PKCS11AttributeTemplate::KIND_BYTES},
    {CKA_VALUE_BITS, 0, PKCS11AttributeTemplate::KIND_BYTES},
    {CKA_START_DATE, 0, PKCS11AttributeTemplate::KIND_DATE},
    {CKA_OBJECT_ID, 0, PKCS11AttributeTemplate::KIND_UNKNOWN},
};

TEST(PKCS11AttributeTemplate, PlaceholdersAreSizedByKind)
{
    // The width is pinned first because the CK_ULONG rows use sizeof and would follow a change of
    // width without failing.
    EXPECT_EQ(sizeof(CK_ULONG), 8u);
    for (const PlaceholderCase& c : kPlaceholders) {
        SCOPED_TRACE(c.type);
        PKCS11AttributeTemplate t;
        t.addAttribute(c.type);
        TRVBuffer value;
        ASSERT_TRUE(t.getAttribute(c.type, value));
        EXPECT_EQ(value.getLength(), c.length);
        EXPECT_EQ(PKCS11AttributeTemplate::getValueKind(c.type), c.kind);
    }
}

TEST(PKCS11AttributeTemplate, ArrayIsInTypeOrderWithOneEntryPerType)
{
    // Added as ID, LABEL, CLASS, ID, the entries must come out by ascending type number: CLASS
    // (0), LABEL (3), ID (0x102).
    PKCS11AttributeTemplate t;
    const unsigned char id1[] = {1, 2};
    const unsigned char id2[] = {3, 4, 5};
    t.addAttribute(CKA_ID, id1, sizeof id1);
    t.addAttribute(CKA_LABEL, TRVBuffer(3, reinterpret_cast<const unsigned char*>("abc")));
    t.addAttribute(CKA_CLASS, static_cast<CK_ULONG>(CKO_CERTIFICATE));
    // The second CKA_ID replaces the first, so four adds leave three entries, and the ID entry has
    // length 3 and first byte 3 instead of length 2 and first byte 1.
    t.addAttribute(CKA_ID, id2, sizeof id2);
    ASSERT_EQ(t.getCount(), 3u);

    std::unique_ptr<CK_ATTRIBUTE[]> array;
    t.getCKAttributes(array);
    ASSERT_NE(array, nullptr);
    const CK_ATTRIBUTE_TYPE order[] = {CKA_CLASS, CKA_LABEL, CKA_ID};
    const CK_ULONG lengths[] = {sizeof(CK_ULONG), 3, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array[i].type, order[i]);
        EXPECT_EQ(array[i].ulValueLen, lengths[i]);
    }
    EXPECT_EQ(*static_cast<const CK_ULONG*>(array[0].pValue), CKO_CERTIFICATE);
    EXPECT_EQ(static_cast<const unsigned char*>(array[2].pValue)[0], 3);

    // An empty template gives a null array, so a caller has to pass the count along and not index
    // the result.
    std::unique_ptr<CK_ATTRIBUTE[]> none;
    PKCS11AttributeTemplate().getCKAttributes(none);
    EXPECT_EQ(none, nullptr);
}

TEST(PKCS11AttributeTemplate, GettersOfNumbersFlagsAndBytes)
{
    PKCS11AttributeTemplate t;
    // The number needs more than 32 bits: cut to four bytes it would read back as 0x34567890.
    t.addAttribute(CKA_KEY_TYPE, static_cast<CK_ULONG>(0x1234567890ul));
    // A flag byte of 2 reads back as 0, while the 1 stored for CKA_PRIVATE stays 1.
    t.addAttribute(CKA_TOKEN, static_cast<unsigned char>(2));
    t.addAttribute(CKA_PRIVATE, static_cast<unsigned char>(1));
    const unsigned char shortNumber[] = {1, 0, 0, 0};
    t.addAttribute(CKA_CLASS, shortNumber, sizeof shortNumber);
    t.addAttribute(CKA_VALUE, TRVBuffer());

    CK_ULONG number = 7;
    EXPECT_TRUE(t.getAttribute(CKA_KEY_TYPE, number));
    EXPECT_EQ(number, 0x1234567890ul);
    // A token answering a 4-byte number is never read past its value.
    EXPECT_TRUE(t.getAttribute(CKA_CLASS, number));
    // The getter reports the attribute as present, yet the number becomes 0: neither the short
    // value's 1 nor the 0x1234567890 left from the read before.
    EXPECT_EQ(number, 0u);
    EXPECT_FALSE(t.getAttribute(CKA_MODULUS, number));

    TRVBuffer flag;
    ASSERT_TRUE(t.getAttribute(CKA_TOKEN, flag));
    EXPECT_EQ(flag.getLength(), 1u);
    EXPECT_EQ(flag.getValue()[0], 0);
    ASSERT_TRUE(t.getAttribute(CKA_PRIVATE, flag));
    EXPECT_EQ(flag.getValue()[0], 1);

    // A present but empty value leaves what the caller's buffer held.
    TRVBuffer held(2, reinterpret_cast<const unsigned char*>("xy"));
    EXPECT_TRUE(t.getAttribute(CKA_VALUE, held));
    EXPECT_EQ(held.getLength(), 2u);
    // False means the type is absent; the empty CKA_VALUE above still answered true, so callers
    // must check the length as well.
    EXPECT_FALSE(t.getAttribute(CKA_SUBJECT, held));
}

}  // namespace
