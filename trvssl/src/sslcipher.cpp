/*
 * Turns cipher-spec strings into byte lists and picks a suite from a peer's list. The constructor
 * feeds each V3 pair to addV3 and each V2 digit to addV2, which append to the vectors, and throws
 * if an entry was refused. Afterwards the lists are only read: both instance selectors pass the
 * fitting one to the static SelectCipher.
 */
#include "sslcipher.h"

#include "sslsuiteparams.h"
#include "sslerr.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslcipher";
const int kNullSuite = 0x00;

// The suite code of a V3 pair, or -1: "00" to "06", "08", "09", "0A" (either
// case), "62" and "64".
int suiteCode(char high, char low)
{
    if (high == '6')
        return low == '2' ? 0x62 : low == '4' ? 0x64 : -1;
    if (high != '0')
        return -1;
    if ((low >= '0' && low <= '6') || low == '8' || low == '9')
        return low - '0';
    return low == 'A' || low == 'a' ? 0x0A : -1;
}

}  // namespace

SSLCipher::SSLCipher(const char* v3Spec, const char* v2Spec)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLCipher::SSLCipher");
    bool v3Good = true;
    bool v2Good = true;
    const std::size_t v3Length = v3Spec != nullptr ? std::strlen(v3Spec) : 0;
    // An odd last character fails the length test before its missing partner is read. A bad entry
    // does not end the loop; it only clears the flag.
    for (std::size_t i = 0; i < v3Length; i += 2)
        v3Good = (i + 1 < v3Length && addV3(v3Spec[i], v3Spec[i + 1])) && v3Good;
    for (const char* d = v2Spec; d != nullptr && *d != '\0'; ++d)
        v2Good = addV2(*d) && v2Good;
    // Tested first, so the V2 code is the one thrown when both strings are bad.
    if (!v2Good)
        throw static_cast<int>(SSL_ERR_BAD_V2_CIPHER);
    if (!v3Good)
        throw static_cast<int>(SSL_ERR_BAD_V3_CIPHER);
}

bool SSLCipher::addV3(char high, char low)
{
    const int code = suiteCode(high, low);
    if (code < 0)
        return false;
    // Succeeds without adding anything, so the spec "00" gives empty lists and no error.
    if (code == kNullSuite)
        return true;
    const unsigned char c = static_cast<unsigned char>(code);
    // Both lists grow together and keep the same order: "0A" adds 00 0A here and 00 00 0A below.
    m_v3.insert(m_v3.end(), {0x00, c});
    m_v3InV2.insert(m_v3InV2.end(), {0x00, 0x00, c});
    return true;
}

bool SSLCipher::addV2(char digit)
{
    const unsigned char* kind = digit >= '0' && digit <= '9' ? SSL_FindV2Kind(digit - '0') : nullptr;
    if (kind == nullptr)
        return false;
    m_v2.insert(m_v2.end(), kind, kind + 3);
    return true;
}

const unsigned char* SSLCipher::SelectV3Cipher(const unsigned char* peer, unsigned int length,
                                               unsigned int unit) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLCipher::SelectV3Cipher");
    if (unit == 2)
        return SelectCipher(m_v3.data(), GetV3CipherSuitesLen(), peer, length, unit);
    if (unit == 3)
        return SelectCipher(m_v3InV2.data(), GetV3CipherSuitesInV2FormatLen(), peer, length, unit);
    return nullptr;
}

const unsigned char* SSLCipher::SelectV2Cipher(const unsigned char* peer, unsigned int length,
                                               unsigned int unit) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLCipher::SelectV2Cipher");
    return SelectCipher(m_v2.data(), GetV2CipherSuitesLen(), peer, length, unit);
}

const unsigned char* SSLCipher::SelectCipher(const unsigned char* own, unsigned int ownLength,
                                             const unsigned char* peer, unsigned int peerLength, unsigned int unit)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLCipher::SelectCipher");
    // An empty vector may give a null data pointer, which ends here as no match; a zero unit must
    // not reach the divisions.
    if (own == nullptr || peer == nullptr || unit == 0)
        return nullptr;
    const unsigned int ownUnits = ownLength / unit;
    const unsigned int peerUnits = peerLength / unit;
    // The own list is the outer loop, so its order decides. With own 00 0A, 00 05 and peer 00 05,
    // 00 0A, the result is peer + 2.
    for (unsigned int o = 0; o < ownUnits; ++o)
        for (unsigned int p = 0; p < peerUnits; ++p)
            if (std::memcmp(own + o * unit, peer + p * unit, unit) == 0)
                return peer + p * unit;
    return nullptr;
}
