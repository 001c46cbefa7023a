/*
 * Builds and reads an RSA public key wrapped in a SubjectPublicKeyInfo. The key is kept decoded in
 * m_key, apart from the bit string subjectPublicKey that carries its encoding. The setters for
 * modulus and exponent change m_key alone, and getDER encodes it into the bit string before the
 * whole structure is written. Set the algorithm as well, since getModulus looks at it first.
 */
#include "trvsubjectpublickeyinfo.h"

#include "asn_null.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <vector>

namespace {

const char kUnit[] = "./pkcs11/src/trvsubjectpublickeyinfo";

#define SCOPE(name) TRVTraceScope scope(kUnit, __LINE__, TRVTRACE_COMMON, "TRVSubjectPublicKeyInfo::" name "()")

void checkASN(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kUnit, line, rc, "");
}

} // namespace

TRVSubjectPublicKeyInfo::TRVSubjectPublicKeyInfo(security_t sec) : SubjectPublicKeyInfo(sec), m_key(new RSAPublicKey)
{
    SCOPE("ctor");
}

TRVSubjectPublicKeyInfo::TRVSubjectPublicKeyInfo(const SubjectPublicKeyInfo& source) : m_key(new RSAPublicKey)
{
    SCOPE("ctor");
    const TRVBuffer der = TRVASNUtility::getDEREncoding(source);
    TRVASNUtility::setDEREncoding(der.get(), *this);
    const unsigned char* bits = nullptr;
    unsigned long bitCount = 0;
    checkASN(subjectPublicKey.get_value(bits, bitCount), __LINE__);
    // The length comes in bits and is rounded up to octets, so 9 bits take (9 + 7) / 8 = 2.
    TRVASNUtility::setDEREncoding(r_buffer_t(bits, (bitCount + 7) / 8), *m_key);
}

TRVSubjectPublicKeyInfo::~TRVSubjectPublicKeyInfo() = default;

TRVBuffer TRVSubjectPublicKeyInfo::getModulus(bool strip) const
{
    SCOPE("getModulus");
    // Without the RSA identifier the result is an empty buffer, not an exception.
    if (algorithm.algorithm.is_equal(TRVASNOID::VALUE_RSA, 7) != 1)
        return TRVBuffer();
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    checkASN(m_key->modulus.get_value(bytes, length), __LINE__);
    while (strip && length > 0 && *bytes == 0) {
        ++bytes;
        --length;
    }
    return TRVBuffer(r_buffer_t(bytes, length));
}

void TRVSubjectPublicKeyInfo::setModulus(const TRVBuffer& modulus)
{
    SCOPE("setModulus");
    std::vector<unsigned char> content;
    // An INTEGER is signed, so a set top bit needs a zero octet in front: C1 05 is stored as 00 C1
    // 05, which getModulus can strip again.
    if (modulus.getLength() != 0 && (modulus.getValue()[0] & 0x80) != 0)
        content.push_back(0);
    content.insert(content.end(), modulus.getValue(), modulus.getValue() + modulus.getLength());
    checkASN(m_key->modulus.set_value(content.data(), content.size()), __LINE__);
}

void TRVSubjectPublicKeyInfo::setPublicExponent(const TRVBuffer& exponent)
{
    SCOPE("setPublicExponent");
    checkASN(m_key->publicExponent.set_value(exponent.getValue(), exponent.getLength()), __LINE__);
}

void TRVSubjectPublicKeyInfo::setAlgorithm(const unsigned long* arcs, unsigned int count)
{
    SCOPE("setAlgorithm");
    // The parameters are filled by decoding, so an explicit NULL is encoded first and then read
    // in.
    asn_null null;
    buffer_t der(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    checkASN(null.write(der), __LINE__);
    r_buffer_t in(der.data, der.length);
    checkASN(algorithm.parameters.read(in), __LINE__);
    checkASN(algorithm.algorithm.set_value(arcs, count), __LINE__);
}

TRVBuffer TRVSubjectPublicKeyInfo::getDER()
{
    SCOPE("getDER");
    const TRVBuffer key = TRVASNUtility::getDEREncoding(*m_key);
    checkASN(subjectPublicKey.set_value(key.getValue(), 8ul * key.getLength()), __LINE__);
    return TRVASNUtility::getDEREncoding(*this);
}
