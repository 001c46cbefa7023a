/*
 * Builds exceptions for PKCS #11 failures and turns the numeric return value of a failed token
 * call into readable text. The five-argument constructor checks whether the error code belongs to
 * the token-call range, then stores the value, looks its name up in a sorted table and appends
 * that name to the message composed by the base class. Other failures keep the base message and a
 * stored value of 0.
 */
#include "trvpkcs11exception.h"

#include "trverrorcodes.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the lookup table. The name already carries its parentheses, so it can be appended to
// a message as it stands.
struct ReturnValueName
{
    uint32_t value;
    const char* name;
};

// The PKCS #11 return values that have a name of their own, in value order.
const ReturnValueName s_names[] = {
    {0x000, "(CKR_OK)"},
    {0x001, "(CKR_CANCEL)"},
    {0x002, "(CKR_HOST_MEMORY)"},
    {0x003, "(CKR_SLOT_ID_INVALID)"},
    {0x005, "(CKR_GENERAL_ERROR)"},
    {0x006, "(CKR_FUNCTION_FAILED)"},
    {0x010, "(CKR_ATTRIBUTE_READ_ONLY)"},
    {0x011, "(CKR_ATTRIBUTE_SENSITIVE)"},
    {0x012, "(CKR_ATTRIBUTE_TYPE_INVALID)"},
    {0x013, "(CKR_ATTRIBUTE_VALUE_INVALID)"},
    {0x020, "(CKR_DATA_INVALID)"},
    {0x021, "(CKR_DATA_LEN_RANGE)"},
    {0x030, "(CKR_DEVICE_ERROR)"},
    {0x031, "(CKR_DEVICE_MEMORY)"},
    {0x032, "(CKR_DEVICE_REMOVED)"},
    {0x040, "(CKR_ENCRYPTED_DATA_INVALID)"},
    {0x041, "(CKR_ENCRYPTED_DATA_LEN_RANGE)"},
    {0x050, "(CKR_FUNCTION_CANCELED)"},
    {0x051, "(CKR_FUNCTION_NOT_PARALLEL)"},
    {0x052, "(CKR_FUNCTION_PARALLEL)"},
    {0x054, "(CKR_FUNCTION_NOT_SUPPORTED)"},
    {0x060, "(CKR_KEY_HANDLE_INVALID)"},
    {0x062, "(CKR_KEY_SIZE_RANGE)"},
    {0x063, "(CKR_KEY_TYPE_INCONSISTENT)"},
    {0x064, "(CKR_KEY_NOT_NEEDED)"},
    {0x065, "(CKR_KEY_CHANGED)"},
    {0x066, "(CKR_KEY_NEEDED)"},
    {0x067, "(CKR_KEY_INDIGESTIBLE)"},
    {0x068, "(CKR_KEY_FUNCTION_NOT_PERMITTED)"},
    {0x069, "(CKR_KEY_NOT_WRAPPABLE)"},
    {0x06A, "(CKR_KEY_UNEXTRACTABLE)"},
    {0x070, "(CKR_MECHANISM_INVALID)"},
    {0x071, "(CKR_MECHANISM_PARAM_INVALID)"},
    {0x082, "(CKR_OBJECT_HANDLE_INVALID)"},
    {0x090, "(CKR_OPERATION_ACTIVE)"},
    {0x091, "(CKR_OPERATION_NOT_INITIALIZED)"},
    {0x0A0, "(CKR_PIN_INCORRECT)"},
    {0x0A1, "(CKR_PIN_INVALID)"},
    {0x0A2, "(CKR_PIN_LEN_RANGE)"},
    {0x0A3, "(CKR_PIN_EXPIRED)"},
    {0x0A4, "(CKR_PIN_LOCKED)"},
    {0x0B0, "(CKR_SESSION_CLOSED)"},
    {0x0B1, "(CKR_SESSION_COUNT)"},
    {0x0B2, "(CKR_SESSION_EXCLUSIVE_EXISTS)"},
    {0x0B3, "(CKR_SESSION_HANDLE_INVALID)"},
    {0x0B4, "(CKR_SESSION_PARALLEL_NOT_SUPPORTED)"},
    {0x0B5, "(CKR_SESSION_READ_ONLY)"},
    {0x0B6, "(CKR_SESSION_EXISTS)"},
    {0x0B7, "(CKR_SESSION_READ_ONLY_EXISTS)"},
    {0x0B8, "(CKR_SESSION_READ_WRITE_SO_EXISTS)"},
    {0x0C0, "(CKR_SIGNATURE_INVALID)"},
    {0x0C1, "(CKR_SIGNATURE_LEN_RANGE)"},
    {0x0D0, "(CKR_TEMPLATE_INCOMPLETE)"},
    {0x0D1, "(CKR_TEMPLATE_INCONSISTENT)"},
    {0x0E0, "(CKR_TOKEN_NOT_PRESENT)"},
    {0x0E1, "(CKR_TOKEN_NOT_RECOGNIZED)"},
    {0x0E2, "(CKR_TOKEN_WRITE_PROTECTED)"},
    {0x0F0, "(CKR_UNWRAPPING_KEY_HANDLE_INVALID)"},
    {0x0F1, "(CKR_UNWRAPPING_KEY_SIZE_RANGE)"},
    {0x0F2, "(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT)"},
    {0x100, "(CKR_USER_ALREADY_LOGGED_IN)"},
    {0x101, "(CKR_USER_NOT_LOGGED_IN)"},
    {0x102, "(CKR_USER_PIN_NOT_INITIALIZED)"},
    {0x103, "(CKR_USER_TYPE_INVALID)"},
    {0x110, "(CKR_WRAPPED_KEY_INVALID)"},
    {0x112, "(CKR_WRAPPED_KEY_LEN_RANGE)"},
    {0x113, "(CKR_WRAPPING_KEY_HANDLE_INVALID)"},
    {0x114, "(CKR_WRAPPING_KEY_SIZE_RANGE)"},
    {0x115, "(CKR_WRAPPING_KEY_TYPE_INCONSISTENT)"},
    {0x120, "(CKR_RANDOM_SEED_NOT_SUPPORTED)"},
    {0x121, "(CKR_RANDOM_NO_RNG)"},
    {0x140, "(CKR_INSERTION_CALLBACK_SET)"},
    {0x141, "(CKR_INSERTION_CALLBACK_NOT_SUPPORTED)"},
    {0x150, "(CKR_BUFFER_TOO_SMALL)"},
    {0x160, "(CKR_SAVED_STATE_INVALID)"},
    {0x170, "(CKR_INFORMATION_SENSITIVE)"},
    {0x180, "(CKR_STATE_UNSAVEABLE)"},
};

// Shared text for a value without a row in the table, for example 0x004, which lies between two
// listed values.
const char* const s_vendorDefined = "(CKR_VENDOR_DEFINED)";

// Only the codes of failed token calls carry a return value.
bool isTokenCallCode(int code)
{
    // Both ends are included. The test relies on the token-call codes being numbered as one
    // unbroken block between these two constants, so a new code of that kind has to be placed
    // inside it.
    return code >= TRVPKCS11_ERR_GENERALFUNCTION_FAILED && code <= TRVPKCS11_ERR_RANDOMDATAGEN_FAILED;
}

} // namespace

// For failures without a token return value: the message is passed on unchanged and the stored
// value is 0.
TRVPKCS11Exception::TRVPKCS11Exception(const TRVString& file, int line, int code, const TRVString& message)
    : TRVException(file, line, code, message), m_returnValue(0)
{
}

// The base class receives the function name and the return value whatever the code is; only the
// name suffix and the stored value depend on the code.
TRVPKCS11Exception::TRVPKCS11Exception(const TRVString& file, int line, int code,
                                       const TRVString& functionName, int returnValue)
    : TRVException(file, line, code, functionName, returnValue), m_returnValue(0)
{
    // Outside the token-call range the number is not treated as a PKCS #11 value, so no name is
    // added to the message.
    if (!isTokenCallCode(code))
        return;
    // The conversion keeps the 32-bit pattern, so a value with its top bit set, which arrives as a
    // negative int, is stored as the original unsigned number.
    m_returnValue = static_cast<uint32_t>(returnValue);
    // Extends the text the base constructor has already composed. With returnValue 0x0A0 the
    // message ends in " -- (CKR_PIN_INCORRECT)".
    TRVString message(getMessage());
    message += " -- ";
    message += getReturnValueName(m_returnValue);
    setMessage(message);
}

TRVPKCS11Exception::TRVPKCS11Exception(const TRVPKCS11Exception& other) = default;
TRVPKCS11Exception::~TRVPKCS11Exception() = default;

TRV_DEFINE_IDENTITY(TRVPKCS11Exception, TRVException, "TRVPKCS11Exception")

uint32_t TRVPKCS11Exception::getReturnValue() const
{
    // A result of 0 is ambiguous: it means either that the code was no token-call code or that the
    // call's value was CKR_OK.
    return m_returnValue;
}

const char* TRVPKCS11Exception::getReturnValueName(uint32_t returnValue)
{
    auto end = std::end(s_names);
    // Binary search, which works only while s_names stays in ascending order of value; a row added
    // out of place could make other rows impossible to find.
    auto found = std::lower_bound(std::begin(s_names), end, returnValue,
                                  [](const ReturnValueName& entry, uint32_t value) { return entry.value < value; });
    // lower_bound gives the first row not below the value, so equality must still be checked:
    // 0x004 lands on the row for 0x005 and is rejected. Values above 0x180 reach end, which must
    // be tested before the row is read. The text returned is a string literal, so callers must not
    // free it.
    return found != end && found->value == returnValue ? found->name : s_vendorDefined;
}
