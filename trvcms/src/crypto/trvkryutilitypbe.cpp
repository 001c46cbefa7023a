// TRVKRYUtility: PKCS #8 private keys protected with a password by one of
// eight PBE algorithms.  The provider's generators derive key and vector
// from the password, salt and iteration count; this unit picks generator
// and cipher, makes the salt and writes and reads the parameters.
#include "trvkryutility.h"

#include "encryptedprivatekeyinfo.h"
#include "pbeparameter.h"
#include "privatekeyinfo.h"
#include "trvkryutilityimpl.h"
#include "trvtracescope.h"

using namespace trvkryutility;

namespace {

using Factory = TRVKRYAlgorithmFactory;
using U = TRVKRYUtility;

// Keys this toolbox writes use 5 iterations.  A stored count is used as
// read, within 1 to kMaxIterations: a count of 0, a negative one (which as
// an unsigned count would ask for billions of rounds) or a huge one is
// refused before any work is done.
const long kIterations = 5;
const long kMaxIterations = 1000000;
const unsigned long kSaltLength = 8;

using Generate = TRVKRYKey (*)(unsigned int keyBits, const r_buffer_t& password, const r_buffer_t& salt,
                               unsigned int iterationCount, TRVBuffer* initVector, const Factory* factory);
using Encrypt = TRVBuffer (*)(const TRVKRYKey& key, const r_buffer_t& initVector, int padding, const r_buffer_t& data,
                              TRVBuffer* keyRecoveryBlock, const Factory* factory);
using Decrypt = TRVBuffer (*)(const TRVKRYKey& key, const r_buffer_t& initVector, int padding, const r_buffer_t& data,
                              const r_buffer_t* keyRecoveryBlock, const Factory* factory);

// The generators and ciphers brought to one shape: sizes, vectors and
// padding are ignored where the algorithm has none.
template <TRVKRYKey (*G)(const r_buffer_t&, const r_buffer_t&, unsigned int, TRVBuffer*, const Factory*)>
TRVKRYKey fixedSize(unsigned int, const r_buffer_t& password, const r_buffer_t& salt, unsigned int count,
                    TRVBuffer* initVector, const Factory* factory)
{
    return G(password, salt, count, initVector, factory);
}

TRVKRYKey rc4Key(unsigned int keyBits, const r_buffer_t& password, const r_buffer_t& salt, unsigned int count,
                 TRVBuffer*, const Factory* factory)
{
    return U::generateKey_PFXRC4WithSHA1(keyBits, password, salt, count, factory);
}

TRVBuffer rc4Encrypt(const TRVKRYKey& key, const r_buffer_t&, int, const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                     const Factory* factory)
{
    return U::encryptData_RC4(key, data, keyRecoveryBlock, factory);
}

TRVBuffer rc4Decrypt(const TRVKRYKey& key, const r_buffer_t&, int, const r_buffer_t& data,
                     const r_buffer_t* keyRecoveryBlock, const Factory* factory)
{
    return U::decryptData_RC4(key, data, keyRecoveryBlock, factory);
}

struct PBERow {
    TRVASNOID::Type type;
    const TRVASNOID::arc_t* arcs;
    unsigned count;
    Generate generate;
    unsigned int keyBits;  // 0: the generator's own size
    Encrypt encrypt;
    Decrypt decrypt;
};

template <size_t N>
constexpr PBERow row(TRVASNOID::Type type, const TRVASNOID::arc_t (&arcs)[N], Generate generate,
                     unsigned int keyBits, Encrypt encrypt, Decrypt decrypt)
{
    return {type, arcs, N, generate, keyBits, encrypt, decrypt};
}

// Searched in this order, by type on encryption and by OID on decryption.
const PBERow kPBE[] = {
    row(TRVASNOID::PBEWithMD2AndDESCBC, TRVASNOID::VALUE_PBEWithMD2AndDESCBC,
        &fixedSize<&U::generateKey_PBEDESWithMD2>, 0, &U::encryptData_DESCBCIV8, &U::decryptData_DESCBCIV8),
    row(TRVASNOID::PBEWithMD5AndDESCBC, TRVASNOID::VALUE_PBEWithMD5AndDESCBC,
        &fixedSize<&U::generateKey_PBEDESWithMD5>, 0, &U::encryptData_DESCBCIV8, &U::decryptData_DESCBCIV8),
    row(TRVASNOID::PBEWithSHA1AndDESCBC, TRVASNOID::VALUE_PBEWithSHA1AndDESCBC,
        &fixedSize<&U::generateKey_PBEDESWithSHA1>, 0, &U::encryptData_DESCBCIV8, &U::decryptData_DESCBCIV8),
    row(TRVASNOID::PBEWithSHA1And40BitRC2, TRVASNOID::VALUE_PBEWithSHA1And40BitRC2, &U::generateKey_PFXRC2WithSHA1,
        40, &U::encryptData_RC2CBCIV8, &U::decryptData_RC2CBCIV8),
    row(TRVASNOID::PBEWithSHA1And128BitRC2, TRVASNOID::VALUE_PBEWithSHA1And128BitRC2, &U::generateKey_PFXRC2WithSHA1,
        128, &U::encryptData_RC2CBCIV8, &U::decryptData_RC2CBCIV8),
    row(TRVASNOID::PBEWithSHA1And40BitRC4, TRVASNOID::VALUE_PBEWithSHA1And40BitRC4, &rc4Key, 40, &rc4Encrypt,
        &rc4Decrypt),
    row(TRVASNOID::PBEWithSHA1And128BitRC4, TRVASNOID::VALUE_PBEWithSHA1And128BitRC4, &rc4Key, 128, &rc4Encrypt,
        &rc4Decrypt),
    row(TRVASNOID::PBEWithSHA1And3DESCBC, TRVASNOID::VALUE_PBEWithSHA1And3DESCBC,
        &fixedSize<&U::generateKey_PFXDES3KEYWithSHA1>, 0, &U::encryptData_DES3KEYEDECBCIV8,
        &U::decryptData_DES3KEYEDECBCIV8),
};

const PBERow& rowOfType(TRVASNOID::Type type, int line)
{
    for (const PBERow& candidate : kPBE)
        if (candidate.type == type)
            return candidate;
    raise(line, TRVKRY_ERR_INVALID_ALGORITHM);
}

const PBERow& rowOfOID(const asn_oid& oid, int line)
{
    for (const PBERow& candidate : kPBE)
        if (oid.is_equal(candidate.arcs, candidate.count))
            return candidate;
    raise(line, TRVKRY_ERR_INVALID_ALGORITHM);
}

// PBEParameter ::= SEQUENCE { salt OCTET STRING, iterationCount INTEGER },
// written as the algorithm's parameters.
void writeParameters(const TRVBuffer& salt, AlgorithmIdentifier& algorithm)
{
    PBEParameter parameters;
    checkASN(parameters.salt.set_value(salt.getValue(), salt.getLength()), __LINE__);
    checkASN(parameters.iterationCount.set_value(kIterations), __LINE__);
    buffer_t der(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    checkASN(parameters.write(der), __LINE__);
    r_buffer_t in(der.data, der.length);
    checkASN(algorithm.parameters.read(in), __LINE__);
}

// The salt and the iteration count of the algorithm's parameters.
void readParameters(const AlgorithmIdentifier& algorithm, TRVBuffer& salt, unsigned int& iterationCount)
{
    buffer_t der(TRVASNUtility::DEFAULT_MEMORY_FUNCS);
    checkASN(algorithm.parameters.write(der), __LINE__);
    PBEParameter parameters;
    r_buffer_t in(der.data, der.length);
    checkASN(parameters.read(in), __LINE__);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    checkASN(parameters.salt.get_value(bytes, length), __LINE__);
    salt = TRVBuffer(r_buffer_t(bytes, length));
    long count = 0;
    checkASN(parameters.iterationCount.get_value(count), __LINE__);
    if (count < 1 || count > kMaxIterations)
        throw TRVASNException(kSource, __LINE__, ASN_INVALID_VALUE, "iterationCount is out of range");
    iterationCount = static_cast<unsigned int>(count);
}

}  // namespace

void TRVKRYUtility::getEncryptedPrivateKeyInfo(TRVASNOID::Type pbeType, const PrivateKeyInfo& privateKey,
                                               const r_buffer_t& password, EncryptedPrivateKeyInfo& result,
                                               const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getEncryptedPrivateKeyInfo");
    const TRVBuffer salt = generateRandomData(kSaltLength, nullptr, factory);
    const TRVBuffer plain = sensitiveEncoding(privateKey);
    const PBERow& chosen = rowOfType(pbeType, __LINE__);
    TRVBuffer initVector;
    const TRVKRYKey key = chosen.generate(chosen.keyBits, password, salt.get(), kIterations, &initVector, factory);
    initVector.setSensitiveData();
    const TRVBuffer cipher = chosen.encrypt(key, initVector.get(), 1, plain.get(), nullptr, factory);
    checkASN(result.encryptionAlgorithm.algorithm.set_value(chosen.arcs, chosen.count), __LINE__);
    writeParameters(salt, result.encryptionAlgorithm);
    checkASN(result.encryptedData.set_value(cipher.getValue(), cipher.getLength()), __LINE__);
}

// The parameters are read before the OID is looked up, so damaged
// parameters are reported before an unsupported algorithm.
void TRVKRYUtility::getPrivateKeyInfo(const EncryptedPrivateKeyInfo& encryptedKey, const r_buffer_t& password,
                                      PrivateKeyInfo& result, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getPrivateKeyInfo");
    TRVBuffer salt;
    unsigned int iterationCount = 0;
    readParameters(encryptedKey.encryptionAlgorithm, salt, iterationCount);
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    checkASN(encryptedKey.encryptedData.get_value(bytes, length), __LINE__);
    const PBERow& chosen = rowOfOID(encryptedKey.encryptionAlgorithm.algorithm, __LINE__);
    TRVBuffer initVector;
    const TRVKRYKey key = chosen.generate(chosen.keyBits, password, salt.get(), iterationCount, &initVector, factory);
    initVector.setSensitiveData();
    TRVBuffer plain = chosen.decrypt(key, initVector.get(), 1, r_buffer_t(bytes, length), nullptr, factory);
    plain.setSensitiveData();
    TRVASNUtility::setDEREncoding(plain.get(), result);
}
