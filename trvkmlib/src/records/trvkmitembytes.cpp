/*
 * Makes the blocks an item holds, counts an RSA modulus's bits and finds an extension's kind. The
 * copying functions hand the caller a new block and raise std::bad_alloc when none can be had. The
 * two lookups allocate nothing for the caller and report an input they do not accept by their
 * result.
 */
#include "trvkmitembytes.h"

#include "asn_codes.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvkmguard.h"
#include "trvkmoidtable.h"

#include <climits>

void KMCMS_CopyItemBytes(const unsigned char* bytes, unsigned long length, unsigned char*& out,
                         unsigned int& outLength)
{
    // Leaves out and outLength untouched, so the caller passes them in cleared.
    if (length == 0)
        return;
    if (length > UINT_MAX)
        throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, ASN_VALUE_OVERFLOW, "");
    out = static_cast<unsigned char*>(TRVKM_Malloc(unsigned(length)));
    if (out == nullptr)
        throw std::bad_alloc();
    std::memcpy(out, bytes, length);
    outLength = unsigned(length);
}

char* KMCMS_CopyItemText(const char* text)
{
    char* copy = TRVKM_Strdup(text);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

char* KMCMS_ItemHexOf(const unsigned char* bytes, unsigned long length)
{
    static const char kDigits[] = "0123456789abcdef";
    // The halved limit leaves room for two digits a byte and the closing NUL.
    if (length > (UINT_MAX - 1) / 2)
        throw TRVASNException(TRVKM_CMS_SOURCE, __LINE__, ASN_VALUE_OVERFLOW, "");
    auto* text = static_cast<char*>(TRVKM_Malloc(unsigned(2 * length + 1)));
    if (text == nullptr)
        throw std::bad_alloc();
    for (unsigned long i = 0; i < length; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * length] = '\0';
    return text;
}

bool KMCMS_StrictModulusBits(const unsigned char* key, unsigned long length, int32_t& bits)
{
    KMCMSByteView in(key, length), sequence, modulus, exponent;
    if (!KMCMS_StrictElement(in, 0x30, sequence) || in.length != 0 || !KMCMS_StrictElement(sequence, 0x02, modulus) ||
        !KMCMS_StrictElement(sequence, 0x02, exponent) || sequence.length != 0 || modulus.length == 0 ||
        exponent.length == 0)
        return false;
    unsigned long n = modulus.length;
    const unsigned char* top = modulus.data;
    // Stops at the last byte, so a zero modulus still has one to look at and counts as 4 bits.
    for (; n > 1 && *top == 0x00; --n)
        ++top;
    if (n > static_cast<unsigned long>(INT32_MAX / 8))
        return false;
    // A sign octet 00 and 256 bytes from 0xc1 give 2048; 128 bytes from 0x0f give 1020.
    bits = int32_t(8 * n - (*top < 0x10 ? 4 : 0));
    return true;
}

namespace {

// The position is the index returned, so the order must stay that of TRVKM_CertExtensions' arrays.
const TRVASNOID::Type kKinds[] = {
    TRVASNOID::AuthorityKeyIdentifier, TRVASNOID::BasicConstraints, TRVASNOID::CertificatePolicies,
    TRVASNOID::CRLNumber,              TRVASNOID::IssuerAlternativeName, TRVASNOID::KeyUsage,
    TRVASNOID::PrivateKeyUsagePeriod,  TRVASNOID::SubjectAlternativeName,
};

}  // namespace

int KMCMS_ExtensionKindOf(const unsigned char* contents, size_t length)
{
    // Kept to the end of the process, as a thread may still build an item
    // while it exits.
    static const KMCMSOIDTable* const kinds = new KMCMSOIDTable(kKinds, sizeof kKinds / sizeof kKinds[0]);
    return kinds->indexOf(contents, length);
}
