// Value extractors, the character-set entry points and the extension
// makers that callers still link against.
#include "trvkmdn.h"

#include "trvkmguard.h"

#include "asn_strings.h"
#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvutility.h"

#include <cstring>

namespace {

// The contents of a DER string TLV (one tag byte, a definite length), or
// false when the length does not fit the bytes given.
bool contentsOf(const TRVBuffer& der, const unsigned char*& bytes, unsigned long& length)
{
    // Every read below is checked against size first. The first test covers the tag and the first
    // length byte, so p[1] can be read. The tag's value is not looked at; that is left to the
    // caller.
    const unsigned char* p = der.getValue();
    const unsigned long size = der.getLength();
    if (p == nullptr || size < 2)
        return false;
    unsigned long at = 1;
    const unsigned char first = p[at++];
    if (first < 0x80) {
        length = first;
    } else {
        // In the long form the low seven bits count the length bytes that follow: 81 C8 gives
        // count 1 and length 200. A count of 0, the indefinite form, is refused, as is one so
        // large that the shifts below could overflow length.
        const unsigned count = first - 0x80u;
        if (count == 0 || count > sizeof(unsigned long) - 1 || at + count > size)
            return false;
        length = 0;
        for (unsigned k = 0; k < count; ++k)
            length = (length << 8) | p[at++];
    }
    // Compared by subtraction, since at + length could wrap round for a huge length; at never
    // exceeds size here. Bytes left over after the contents are accepted.
    if (length > size - at)
        return false;
    bytes = p + at;
    return true;
}

// Returns a terminated copy that the caller frees with TRVKM_Free, or null when memory runs out.
char* textOf(const unsigned char* bytes, unsigned long length)
{
    auto* text = static_cast<char*>(TRVKM_Malloc(unsigned(length + 1)));
    if (text != nullptr) {
        std::memcpy(text, bytes, length);
        text[length] = '\0';
    }
    return text;
}

bool isPrintable(unsigned char c)
{
    // strchr also finds the terminator of its string, so without the test for NUL a zero byte
    // would count as printable.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr(" '()+,-./:=?@", c) != nullptr);
}

void convertInPlace(char* buffer, int length, TRVString (*convert)(const TRVString&))
{
    if (buffer == nullptr || length <= 0)
        return;
    const TRVString converted = convert(TRVString(buffer, unsigned(length)));
    // The buffer has a fixed size, so a result of another length is dropped and the buffer stays
    // as it was.
    if (converted.length() == unsigned(length))
        std::memcpy(buffer, converted.c_str(), size_t(length));
}

}  // namespace

char* KMCMS_ExtractBMPString(const asn_bmpString& value)
{
    buffer_t utf8(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    if (value.convert2UTF8(utf8) != 0)
        return nullptr;
    return textOf(utf8.data, utf8.length);
}

char* KMCMS_ExtractPrintableString(const TRVBuffer& der)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (!contentsOf(der, bytes, length) || length == 0)
        return nullptr;
    // One character outside the set refuses the whole value; nothing is replaced or cut.
    for (unsigned long i = 0; i < length; ++i)
        if (!isPrintable(bytes[i]))
            return nullptr;
    return textOf(bytes, length);
}

char* KMCMS_ExtractValueString(const TRVBuffer& der)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (der.getLength() < 3 || !contentsOf(der, bytes, length))
        return nullptr;
    // The result is a C string, so an embedded NUL would silently cut the value short. Such a
    // value gives null instead.
    if (std::memchr(bytes, 0, length) != nullptr)
        return nullptr;
    return textOf(bytes, length);
}

// Adds piece to *text on a line of its own. piece is copied and stays the caller's, while *text
// may move and must be a TRVKM_Malloc block or null.
void KMCMS_AppendString(char** text, char* piece)
{
    if (text == nullptr || piece == nullptr)
        return;
    if (*text == nullptr) {
        *text = TRVKM_Strdup(piece);
        return;
    }
    const size_t have = std::strlen(*text), add = std::strlen(piece);
    // The two extra bytes are for the newline and the final NUL: "ab" and "cde" need 2 + 3 + 2 =
    // 7. The result goes to joined first, so that *text keeps the old block if the call fails.
    auto* joined = static_cast<char*>(TRVKM_Realloc(*text, unsigned(have + add + 2)));
    if (joined == nullptr)
        return;
    joined[have] = '\n';
    std::memcpy(joined + have + 1, piece, add + 1);
    *text = joined;
}

void KMCMS_A2E(char* buffer, int length)
{
    convertInPlace(buffer, length, TRVUtility::hostStringToNetString);
}

void KMCMS_E2A(char* buffer, int length)
{
    convertInPlace(buffer, length, TRVUtility::netStringToHostString);
}

void TRVKM_A2E(char* buffer, int length)
{
    KMCMS_A2E(buffer, length);
}

void TRVKM_E2A(char* buffer, int length)
{
    KMCMS_E2A(buffer, length);
}

void MakeKeyUsageExtension(unsigned int, x509_Extension&) {}
void MakeCertificateTypeExtension(unsigned int, x509_Extension&) {}
void MakeBasicConstraintsExtension(unsigned char, unsigned int, x509_Extension&) {}
void MakePrivateKeyUsagePeriod(const asn_generalizedtime&, const asn_generalizedtime&, x509_Extension&) {}
void MakeAuthorityKeyIdentifier(const asn_x500name&, const asn_integer&, x509_Extension&) {}
void MakeIssuerAlternativeName(const asn_x500name&, x509_Extension&) {}
void MakeHashedRootKeyExtension(const SubjectPublicKeyInfo&, x509_Extension&) {}
void MakeCertificatePoliciesExtension(x509_Extension&) {}
