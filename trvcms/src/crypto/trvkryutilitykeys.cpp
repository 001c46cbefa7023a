// TRVKRYUtility: keys between the ASN.1 key structures and TRVKRYKey, key
// sizes read from DER, and bytes in and out of BIT STRINGs.
#include "trvkryutility.h"

#include "asn_bitstring.h"
#include "asn_integer.h"
#include "privatekeyinfo.h"
#include "rsaprivatekey.h"
#include "rsapublickey.h"
#include "subjectpublickeyinfo.h"
#include "trvasnutility.h"
#include "trvkryutilityimpl.h"
#include "trvtracescope.h"

#include <climits>

using namespace trvkryutility;

namespace {

// Keys cross between the ASN.1 structures and TRVKRYKey as whole DER encodings: one direction
// encodes the structure into the key's blob, the other checks type and format and decodes the blob
// again. Key sizes come from decoding that blob and following its algorithm OID, to the modulus
// inside the key value for RSA or to p in the algorithm parameters for DSA. Both paths end in
// integerBits, which walks the DER through a cursor that readHeader advances. No state is kept
// between calls, and failures leave as exceptions.
const unsigned char TAG_INTEGER = 0x02;
const unsigned char TAG_SEQUENCE = 0x30;

// id-dsa of X9.57, which openssl and certification authorities write; the
// OIW one (TRVASNOID::VALUE_DSA) names the same keys.
const TRVASNOID::arc_t kX957DSA[] = {1, 2, 840, 10040, 4, 1};

// N is deduced from the arc array, so the count passed to is_equal cannot drift from the table.
template <size_t N>
bool hasOID(const AlgorithmIdentifier& algorithm, const TRVASNOID::arc_t (&arcs)[N])
{
    return algorithm.algorithm.is_equal(arcs, N) != 0;
}

bool isDSA(const AlgorithmIdentifier& algorithm)
{
    return hasOID(algorithm, TRVASNOID::VALUE_DSA) || hasOID(algorithm, kX957DSA);
}

// The line argument is the caller's, so the exception points at the conversion that was refused.
// Since raise never returns, no value is needed after it.
TRVKRYKey::Algorithm keyAlgorithm(const AlgorithmIdentifier& algorithm, int line)
{
    if (hasOID(algorithm, TRVASNOID::VALUE_RSA))
        return TRVKRYKey::ALGORITHM_RSA;
    if (isDSA(algorithm))
        return TRVKRYKey::ALGORITHM_DSA;
    raise(line, TRV_ERR_INVALID_ARGUMENT, "asnKey contains invalid key algorithm");
}

// Compares only the declared type and format. The key's algorithm field and the blob's contents
// are not examined here.
void checkKey(const TRVKRYKey& key, TRVKRYKey::Type type, TRVKRYKey::Format format, int line)
{
    if (key.getType() != type)
        raise(line, TRV_ERR_INVALID_ARGUMENT, "key contains invalid key type");
    if (key.getFormat() != format)
        raise(line, TRV_ERR_INVALID_ARGUMENT, "key contains invalid key format");
}

[[noreturn]] void malformed(int line)
{
    throw TRVASNException(kSource, line, ASN_INVALID_ENCODING, "");
}

// One element's header: identifier (must be `tag`), then a definite length
// of one byte below 0x80 or 0x81..0x83 and that many length bytes.  The
// contents must lie within what is left; the cursor is left on them.
unsigned long readHeader(r_buffer_t& in, unsigned char tag, int line)
{
    // Two bytes must be present before data[1] is read.
    if (in.length < 2 || in.data[0] != tag)
        malformed(line);
    const unsigned char first = in.data[1];
    in.skip(2);
    unsigned long length = first;
    if (first >= 0x80) {
        const unsigned long count = first - 0x80u;
        // A first byte of 0x80, the indefinite form, gives a count of 0 and is refused. At most 3
        // length bytes keep the length within 0xFFFFFF, so the multiplication by 8 in integerBits
        // cannot overflow 32 bits.
        if (count < 1 || count > 3 || count > in.length)
            malformed(line);
        length = 0;
        // Big-endian: 0x82 0x01 0x01 yields 257. Longer forms than necessary are accepted, so 0x81
        // 0x05 yields 5.
        for (unsigned long i = 0; i < count; ++i)
            length = (length << 8) | in.data[i];
        in.skip(count);
    }
    if (length > in.length)
        malformed(line);
    return length;
}

// INTEGER ::= contents of at least one byte.  Its size in whole bytes
// without leading zero bytes, less 4 when the top byte is below 0x10; the
// cursor moves past the element.
unsigned int integerBits(r_buffer_t& in, int line)
{
    const unsigned long length = readHeader(in, TAG_INTEGER, line);
    if (length == 0)
        malformed(line);
    unsigned long n = length;
    const unsigned char* top = in.data;
    // Stopping at n == 1 keeps one byte for the value zero, so top always points at a content
    // byte.
    while (n > 1 && *top == 0x00) {
        ++top;
        --n;
    }
    in.skip(length);
    // 257 content bytes 00 80 ... leave n = 256 and give 2048. A top byte of 0x0F would give 2044,
    // while 0x40 still gives 2048, so the result is a multiple of 4 and not the exact bit length.
    return static_cast<unsigned int>(8 * n - (*top < 0x10 ? 4 : 0));
}

// Dss-Parms ::= SEQUENCE { p INTEGER, q INTEGER, g INTEGER }: the size of p.
// Every element must lie inside the one before, and nothing may follow g.
unsigned int primeBits(const AlgorithmIdentifier& algorithm)
{
    buffer_t der(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    checkASN(algorithm.parameters.write(der), __LINE__);
    r_buffer_t in(der.data, der.length);
    const unsigned long length = readHeader(in, TAG_SEQUENCE, __LINE__);
    // readHeader only refuses a length that is too large; equality also refuses bytes after the
    // SEQUENCE, so from here in.length counts exactly the contents left.
    if (length != in.length)
        malformed(__LINE__);
    const unsigned int bits = integerBits(in, __LINE__);
    // The sizes of q and g are dropped; the calls check both elements and move the cursor, which
    // the test for an empty remainder relies on.
    integerBits(in, __LINE__);
    integerBits(in, __LINE__);
    if (in.length != 0)
        malformed(__LINE__);
    return bits;
}

}  // namespace

TRVKRYKey TRVKRYUtility::convertPublicKey(const SubjectPublicKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "convertPublicKey");
    const TRVKRYKey::Algorithm algorithm = keyAlgorithm(asnKey.algorithm, __LINE__);
    const TRVBuffer der = TRVASNUtility::getDEREncoding(asnKey);
    return TRVKRYKey(TRVKRYKey::TYPE_PUBLIC, algorithm, TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, der.get());
}

void TRVKRYUtility::convertPublicKey(const TRVKRYKey& key, SubjectPublicKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "convertPublicKey");
    checkKey(key, TRVKRYKey::TYPE_PUBLIC, TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, __LINE__);
    TRVASNUtility::setDEREncoding(key.getKeyBlob().get(), asnKey);
}

TRVKRYKey TRVKRYUtility::convertPrivateKey(const PrivateKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "convertPrivateKey");
    const TRVKRYKey::Algorithm algorithm = keyAlgorithm(asnKey.privateKeyAlgorithm, __LINE__);
    // The key starts with an empty blob so that the encoding can come from sensitiveEncoding,
    // whose storage is wiped, instead of a plain DER buffer as for public keys.
    TRVKRYKey key(TRVKRYKey::TYPE_PRIVATE, algorithm, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER, r_buffer_t());
    key.setKeyBlob(sensitiveEncoding(asnKey));
    return key;
}

void TRVKRYUtility::convertPrivateKey(const TRVKRYKey& key, PrivateKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "convertPrivateKey");
    checkKey(key, TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER, __LINE__);
    TRVASNUtility::setDEREncoding(key.getKeyBlob().get(), asnKey);
}

// The OID inside the blob decides, not the key's own fields.
unsigned int TRVKRYUtility::getKeySizeInBits(const TRVKRYKey& key)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getKeySizeInBits");
    const TRVBuffer& blob = key.getKeyBlob();
    switch (key.getFormat()) {
    case TRVKRYKey::FORMAT_CLEAR_BUFFER:
        // Keeps 8 * length from wrapping in unsigned int. A 16-byte blob gives 128.
        if (blob.getLength() > UINT_MAX / 8)
            raise(__LINE__, TRVKRY_ERR_INVALID_KEY);
        return 8 * blob.getLength();
    case TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER: {
        SubjectPublicKeyInfo asnKey;
        TRVASNUtility::setDEREncoding(blob.get(), asnKey);
        if (hasOID(asnKey.algorithm, TRVASNOID::VALUE_RSA))
            return getModulusBits_RSA(asnKey);
        if (isDSA(asnKey.algorithm))
            return getPrimeBits_DSA(asnKey);
        // An OID that is neither RSA nor DSA ends at the same raise as an unknown format.
        break;
    }
    case TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER: {
        PrivateKeyInfo asnKey(ASN_SENSITIVE);
        TRVASNUtility::setDEREncoding(blob.get(), asnKey);
        if (hasOID(asnKey.privateKeyAlgorithm, TRVASNOID::VALUE_RSA))
            return getModulusBits_RSA(asnKey);
        if (isDSA(asnKey.privateKeyAlgorithm))
            return getPrimeBits_DSA(asnKey);
        break;
    }
    default:
        break;
    }
    raise(__LINE__, TRVKRY_ERR_INVALID_KEY);
}

unsigned int TRVKRYUtility::getModulusBits_RSA(const SubjectPublicKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getModulusBits_RSA");
    // The BIT STRING wraps a second DER encoding, the RSAPublicKey, so it is unpacked to bytes
    // before decoding.
    const TRVBuffer bits = convertBitString(asnKey.subjectPublicKey);
    RSAPublicKey rsaKey;
    TRVASNUtility::setDEREncoding(bits.get(), rsaKey);
    return getModulusBits_RSA(rsaKey.modulus);
}

unsigned int TRVKRYUtility::getModulusBits_RSA(const PrivateKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getModulusBits_RSA");
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    checkASN(asnKey.privateKey.get_value(bytes, length), __LINE__);
    RSAPrivateKey rsaKey(ASN_SENSITIVE);
    TRVASNUtility::setDEREncoding(r_buffer_t(bytes, length), rsaKey);
    return getModulusBits_RSA(rsaKey.modulus);
}

unsigned int TRVKRYUtility::getModulusBits_RSA(const asn_integer& modulus)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getModulusBits_RSA");
    // Encoding the modulus again supplies the complete element, header included, that integerBits
    // expects. The buffer must outlive the cursor reading it.
    const TRVBuffer der = TRVASNUtility::getDEREncoding(modulus);
    r_buffer_t in = der.get();
    return integerBits(in, __LINE__);
}

unsigned int TRVKRYUtility::getPrimeBits_DSA(const SubjectPublicKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getPrimeBits_DSA");
    return primeBits(asnKey.algorithm);
}

unsigned int TRVKRYUtility::getPrimeBits_DSA(const PrivateKeyInfo& asnKey)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getPrimeBits_DSA");
    return primeBits(asnKey.privateKeyAlgorithm);
}

TRVBuffer TRVKRYUtility::convertBitString(const asn_bitstring& bits)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "convertBitString");
    const unsigned char* bytes = nullptr;
    unsigned long count = 0;
    checkASN(bits.get_value(bytes, count), __LINE__);
    // Rounds up to whole bytes: 16 bits give 2 and 17 give 3. Adding 7 before dividing could wrap
    // for a count near ULONG_MAX. The number of unused bits is not passed on.
    const unsigned long length = count / 8 + (count % 8 != 0 ? 1 : 0);
    // TRVBuffer takes an unsigned int length, so a larger value would be cut short by the cast
    // below.
    if (length > UINT_MAX)
        raise(__LINE__, TRV_ERR_RANGE_EXCEEDED, "bit string is too long");
    return TRVBuffer(static_cast<unsigned int>(length), bytes);
}

void TRVKRYUtility::convertBitString(const r_buffer_t& bytes, asn_bitstring& bits)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "convertBitString");
    // The bit count is 8 times the byte count and must not wrap. The string written always holds
    // whole bytes: 20 bytes become 160 bits.
    if (bytes.length > ULONG_MAX / 8)
        raise(__LINE__, TRV_ERR_RANGE_EXCEEDED, "bit string is too long");
    checkASN(bits.set_value(bytes.data, 8 * bytes.length), __LINE__);
}
