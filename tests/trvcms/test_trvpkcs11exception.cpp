/*
 * Checks how TRVPKCS11Exception turns PKCS #11 return values into names and messages. A table
 * built from the standard's own constants is compared with getReturnValueName(), and values
 * outside it must come back as vendor-defined. The later tests build exceptions with both
 * constructors and check the message, the return value kept, the copy and the class identity.
 * Whether a message names its return value depends on the error code given with it.
 */
#include "trvpkcs11exception.h"

// The PKCS #11 header of p11-kit gives the return values of the standard.
#include <p11-kit-1/p11-kit/pkcs11.h>

#include <gtest/gtest.h>

// Values of PKCS #11 v2.01 that later headers dropped.
#ifndef CKR_FUNCTION_PARALLEL
#define CKR_FUNCTION_PARALLEL (0x52UL)
#endif
#ifndef CKR_SESSION_EXCLUSIVE_EXISTS
// Each fallback is guarded, so a header that still has the constant wins and no macro is defined
// twice.
#define CKR_SESSION_EXCLUSIVE_EXISTS (0xB2UL)
#endif
#ifndef CKR_INSERTION_CALLBACK_SET
#define CKR_INSERTION_CALLBACK_SET (0x140UL)
#endif
#ifndef CKR_INSERTION_CALLBACK_NOT_SUPPORTED
#define CKR_INSERTION_CALLBACK_NOT_SUPPORTED (0x141UL)
#endif

#include <string>

namespace {

struct Named
{
    // CK_RV is an unsigned long, which can be wider than 32 bits, so the tests narrow it to
    // uint32_t for the lookup.
    CK_RV value;
    const char* name;
};

// The plain rv expands to the number while #rv keeps the spelling, so CKR_NAMED(CKR_OK) gives the
// value 0 with the text "(CKR_OK)". Calling it through another macro would expand the argument
// first and put the number in the text.
#define CKR_NAMED(rv) {rv, "(" #rv ")"}

// The return values with a name of their own, values from the standard.
const Named s_named[] = {
    CKR_NAMED(CKR_OK), CKR_NAMED(CKR_CANCEL), CKR_NAMED(CKR_HOST_MEMORY), CKR_NAMED(CKR_SLOT_ID_INVALID),
    CKR_NAMED(CKR_GENERAL_ERROR), CKR_NAMED(CKR_FUNCTION_FAILED), CKR_NAMED(CKR_ATTRIBUTE_READ_ONLY),
    CKR_NAMED(CKR_ATTRIBUTE_SENSITIVE), CKR_NAMED(CKR_ATTRIBUTE_TYPE_INVALID),
    CKR_NAMED(CKR_ATTRIBUTE_VALUE_INVALID), CKR_NAMED(CKR_DATA_INVALID), CKR_NAMED(CKR_DATA_LEN_RANGE),
    CKR_NAMED(CKR_DEVICE_ERROR), CKR_NAMED(CKR_DEVICE_MEMORY), CKR_NAMED(CKR_DEVICE_REMOVED),
    CKR_NAMED(CKR_ENCRYPTED_DATA_INVALID), CKR_NAMED(CKR_ENCRYPTED_DATA_LEN_RANGE),
    CKR_NAMED(CKR_FUNCTION_CANCELED), CKR_NAMED(CKR_FUNCTION_NOT_PARALLEL), CKR_NAMED(CKR_FUNCTION_PARALLEL),
    CKR_NAMED(CKR_FUNCTION_NOT_SUPPORTED), CKR_NAMED(CKR_KEY_HANDLE_INVALID), CKR_NAMED(CKR_KEY_SIZE_RANGE),
    CKR_NAMED(CKR_KEY_TYPE_INCONSISTENT), CKR_NAMED(CKR_KEY_NOT_NEEDED), CKR_NAMED(CKR_KEY_CHANGED),
    CKR_NAMED(CKR_KEY_NEEDED), CKR_NAMED(CKR_KEY_INDIGESTIBLE), CKR_NAMED(CKR_KEY_FUNCTION_NOT_PERMITTED),
    CKR_NAMED(CKR_KEY_NOT_WRAPPABLE), CKR_NAMED(CKR_KEY_UNEXTRACTABLE), CKR_NAMED(CKR_MECHANISM_INVALID),
    CKR_NAMED(CKR_MECHANISM_PARAM_INVALID), CKR_NAMED(CKR_OBJECT_HANDLE_INVALID),
    CKR_NAMED(CKR_OPERATION_ACTIVE), CKR_NAMED(CKR_OPERATION_NOT_INITIALIZED), CKR_NAMED(CKR_PIN_INCORRECT),
    CKR_NAMED(CKR_PIN_INVALID), CKR_NAMED(CKR_PIN_LEN_RANGE), CKR_NAMED(CKR_PIN_EXPIRED),
    CKR_NAMED(CKR_PIN_LOCKED), CKR_NAMED(CKR_SESSION_CLOSED), CKR_NAMED(CKR_SESSION_COUNT),
    CKR_NAMED(CKR_SESSION_EXCLUSIVE_EXISTS), CKR_NAMED(CKR_SESSION_HANDLE_INVALID),
    CKR_NAMED(CKR_SESSION_PARALLEL_NOT_SUPPORTED), CKR_NAMED(CKR_SESSION_READ_ONLY),
    CKR_NAMED(CKR_SESSION_EXISTS), CKR_NAMED(CKR_SESSION_READ_ONLY_EXISTS),
    CKR_NAMED(CKR_SESSION_READ_WRITE_SO_EXISTS), CKR_NAMED(CKR_SIGNATURE_INVALID),
    CKR_NAMED(CKR_SIGNATURE_LEN_RANGE), CKR_NAMED(CKR_TEMPLATE_INCOMPLETE), CKR_NAMED(CKR_TEMPLATE_INCONSISTENT),
    CKR_NAMED(CKR_TOKEN_NOT_PRESENT), CKR_NAMED(CKR_TOKEN_NOT_RECOGNIZED), CKR_NAMED(CKR_TOKEN_WRITE_PROTECTED),
    CKR_NAMED(CKR_UNWRAPPING_KEY_HANDLE_INVALID), CKR_NAMED(CKR_UNWRAPPING_KEY_SIZE_RANGE),
    CKR_NAMED(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT), CKR_NAMED(CKR_USER_ALREADY_LOGGED_IN),
    CKR_NAMED(CKR_USER_NOT_LOGGED_IN), CKR_NAMED(CKR_USER_PIN_NOT_INITIALIZED), CKR_NAMED(CKR_USER_TYPE_INVALID),
    CKR_NAMED(CKR_WRAPPED_KEY_INVALID), CKR_NAMED(CKR_WRAPPED_KEY_LEN_RANGE),
    CKR_NAMED(CKR_WRAPPING_KEY_HANDLE_INVALID), CKR_NAMED(CKR_WRAPPING_KEY_SIZE_RANGE),
    CKR_NAMED(CKR_WRAPPING_KEY_TYPE_INCONSISTENT), CKR_NAMED(CKR_RANDOM_SEED_NOT_SUPPORTED),
    CKR_NAMED(CKR_RANDOM_NO_RNG), CKR_NAMED(CKR_INSERTION_CALLBACK_SET),
    CKR_NAMED(CKR_INSERTION_CALLBACK_NOT_SUPPORTED), CKR_NAMED(CKR_BUFFER_TOO_SMALL),
    CKR_NAMED(CKR_SAVED_STATE_INVALID), CKR_NAMED(CKR_INFORMATION_SENSITIVE), CKR_NAMED(CKR_STATE_UNSAVEABLE),
};

TEST(TRVPKCS11Exception, NamesEachReturnValueOfItsTable)
{
    // Pins the size of the table, so a row lost in an edit fails here instead of quietly narrowing
    // the test. Adding a row means raising the number.
    ASSERT_EQ(sizeof s_named / sizeof s_named[0], 77u);
    for (const Named& n : s_named)
        EXPECT_STREQ(TRVPKCS11Exception::getReturnValueName(static_cast<uint32_t>(n.value)), n.name);
}

TEST(TRVPKCS11Exception, OtherValuesAreVendorDefined)
{
    // Several of these have names in the standard, CKR_ARGUMENTS_BAD among them, yet the lookup
    // reports them as vendor-defined. The plain numbers try gaps as well, such as 0x61 between
    // CKR_KEY_HANDLE_INVALID (0x60) and CKR_KEY_SIZE_RANGE (0x62), and the top of the 32-bit
    // range.
    const CK_RV others[] = {0x4,
                            CKR_ARGUMENTS_BAD,
                            CKR_NO_EVENT,
                            CKR_NEED_TO_CREATE_THREADS,
                            CKR_CANT_LOCK,
                            CKR_CRYPTOKI_NOT_INITIALIZED,
                            CKR_CRYPTOKI_ALREADY_INITIALIZED,
                            CKR_MUTEX_BAD,
                            CKR_FUNCTION_REJECTED,
                            CKR_VENDOR_DEFINED,
                            0x61,
                            0x181,
                            0xFFFFFFFF};
    for (CK_RV rv : others)
        EXPECT_STREQ(TRVPKCS11Exception::getReturnValueName(static_cast<uint32_t>(rv)), "(CKR_VENDOR_DEFINED)")
            << std::hex << rv;
}

struct MessageCase
{
    // Decides whether the return value is named in the message and kept, or only printed as a
    // number.
    int code;
    int returnValue;
    const char* message;
    // What getReturnValue() must give: the return value itself, or 0 for codes that do not keep
    // it.
    uint32_t kept;
};

TEST(TRVPKCS11Exception, TokenCallCodesNameTheReturnValue)
{
    // In the first row 0xB3 is printed in decimal as 179, followed by its name. The third row
    // shows the sign: 0x80000000 is printed as -2147483648 but kept as the unsigned 0x80000000. In
    // the last four rows the message stops after the number and 0 is kept, even though 0xB3 and
    // 0xA0 have names.
    const MessageCase cases[] = {
        {TRVPKCS11_ERR_SESSIONFUNCTION_FAILED, 0xB3,
         "C_OpenSession() returned error 179 -- (CKR_SESSION_HANDLE_INVALID)", 0xB3},
        {TRVPKCS11_ERR_GENERALFUNCTION_FAILED, 0x190, "C_OpenSession() returned error 400 -- (CKR_VENDOR_DEFINED)",
         0x190},
        {TRVPKCS11_ERR_RANDOMDATAGEN_FAILED, static_cast<int>(0x80000000u),
         "C_OpenSession() returned error -2147483648 -- (CKR_VENDOR_DEFINED)", 0x80000000u},
        {TRVPKCS11_ERR_INVALID_IMPL_LIBRARY, 0xB3, "C_OpenSession() returned error 179", 0},
        {TRVPKCS11_ERR_DUP_UNIQUE_INDEX_ISSUER_AND_SERIAL_NUMBER, 0xA0, "C_OpenSession() returned error 160", 0},
        {577900, 0xA0, "C_OpenSession() returned error 160", 0},
        {577913, 0xA0, "C_OpenSession() returned error 160", 0},
    };
    for (const MessageCase& c : cases) {
        TRVPKCS11Exception e("trvcms/src/test", 12, c.code, "C_OpenSession", c.returnValue);
        EXPECT_EQ(e.getMessage(), TRVString(c.message)) << c.code;
        EXPECT_EQ(e.getReturnValue(), c.kept) << c.code;
        EXPECT_EQ(e.getError(), c.code);
        TRVPKCS11Exception copy(e);
        EXPECT_EQ(copy.getReturnValue(), c.kept);
        EXPECT_EQ(copy.getMessage(), e.getMessage());
        // The copy must carry the time of the original, not the moment of copying.
        EXPECT_EQ(copy.getTime(), e.getTime());
    }
}

TEST(TRVPKCS11Exception, PlainMessageAndIdentity)
{
    // This constructor takes the message as it stands and no return value, so getReturnValue()
    // gives 0.
    TRVPKCS11Exception e("trvcms/src/test", 3, TRVPKCS11_ERR_TOKEN_NOT_PRESENT, "no token");
    EXPECT_EQ(e.getMessage(), TRVString("no token"));
    EXPECT_EQ(e.getReturnValue(), 0u);
    EXPECT_EQ(e.getFile(), TRVString("trvcms/src/test"));
    EXPECT_EQ(e.getLine(), 3);
    EXPECT_EQ(e.getInstanceName(), TRVString("TRVPKCS11Exception"));
    EXPECT_EQ(TRVPKCS11Exception::getClassName(), TRVString("TRVPKCS11Exception"));
    // Going through the base class shows that isKindOf() is dispatched to the derived class.
    const TRVException& base = e;
    EXPECT_TRUE(base.isKindOf("TRVPKCS11Exception"));
    EXPECT_TRUE(base.isKindOf("TRVException"));
    // TRVKRYException is not among its base classes, and the next line shows that names are
    // compared with regard to case.
    EXPECT_FALSE(base.isKindOf("TRVKRYException"));
    EXPECT_FALSE(base.isKindOf("TRVPKCS11exception"));
}

TEST(TRVPKCS11Exception, CaughtAsTheFamily)
{
    try {
        // Thrown as the derived class and caught by reference to the base; catching by value would
        // slice it and lose the derived name. 0x0A is 10 in decimal and has no entry in the table,
        // hence the vendor-defined text.
        throw TRVPKCS11Exception("trvcms/src/test", 1, TRVPKCS11_ERR_SIGNATURE_FAILED, "C_Sign", 0x0A);
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getInstanceName(), TRVString("TRVPKCS11Exception"));
        EXPECT_EQ(e.getMessage(), TRVString("C_Sign() returned error 10 -- (CKR_VENDOR_DEFINED)"));
    }
}

} // namespace
