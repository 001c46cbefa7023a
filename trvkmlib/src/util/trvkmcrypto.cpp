// The library's way to the crypto toolbox: random data, RSA key pairs,
// SHA-1, signatures and the password wrapping of private keys, all with
// the library's factory (the toolbox's default one before TRVKM_Init).
// Nothing is caught here: the calling operation maps what is raised.
#include "trvkmguard.h"

#include "algorithmidentifier.h"
#include "asn_bitstring.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnoid.h"
#include "trvkryutility.h"

namespace {

// Pairs the buffer's bytes with their length in the argument type the toolbox takes. The pointer
// goes first here, whereas the TRVBuffer constructor in KMCMS_ConvertBuffer takes the length
// first.
r_buffer_t viewOf(const TRVBuffer& buffer)
{
    return r_buffer_t(buffer.getValue(), buffer.getLength());
}

}  // namespace

TRVBuffer KMCMS_GenerateRandomData(unsigned int count, const TRVBuffer* seed)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GenerateRandomData()");
    // The view is a named local because the toolbox gets its address. The null test comes twice so
    // that an absent seed arrives as a null pointer, while a seed of zero length is still passed
    // on as a present one.
    const r_buffer_t seedView = seed != nullptr ? viewOf(*seed) : r_buffer_t();
    return TRVKRYUtility::generateRandomData(count, seed != nullptr ? &seedView : nullptr,
                                             KMCMS_GetAlgorithmFactory());
}

TRVKRYKeyPair KMCMS_RSA_GenerateKeyPair(unsigned int keySizeInBits)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_RSA_GenerateKeyPair()");
    return TRVKRYUtility::generateKeyPair_RSA(keySizeInBits, KMCMS_GetAlgorithmFactory());
}

TRVBuffer KMCMS_SHA1_DigestData(const TRVBuffer& data)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_SHA1_DigestData()");
    return TRVKRYUtility::digestData_SHA1(viewOf(data), KMCMS_GetAlgorithmFactory());
}

void KMCMS_GetEncryptedPrivateKeyInfo(const PrivateKeyInfo& privateKey, const TRVBuffer& password,
                                      EncryptedPrivateKeyInfo& result)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetEncryptedPrivateKeyInfo()");
    // The wrapping scheme is fixed here: the caller chooses only the key and the password.
    TRVKRYUtility::getEncryptedPrivateKeyInfo(TRVASNOID::PBEWithMD2AndDESCBC, privateKey, viewOf(password), result,
                                              KMCMS_GetAlgorithmFactory());
}

void KMCMS_GetEncryptedPrivateKeyInfoWithPBE_DESCBC_MD2(const PrivateKeyInfo& privateKey, const TRVBuffer& password,
                                                       EncryptedPrivateKeyInfo& result)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK,
                        "KMCMS_GetEncryptedPrivateKeyInfoWithPBE_DESCBC_MD2()");
    // The same call with the same scheme as KMCMS_GetEncryptedPrivateKeyInfo, apart from the trace
    // name. The two do not share code, so a change to one leaves the other as it was.
    TRVKRYUtility::getEncryptedPrivateKeyInfo(TRVASNOID::PBEWithMD2AndDESCBC, privateKey, viewOf(password), result,
                                              KMCMS_GetAlgorithmFactory());
}

void KMCMS_GetPrivateKeyInfo(const EncryptedPrivateKeyInfo& encryptedKey, const TRVBuffer& password,
                             PrivateKeyInfo& result)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetPrivateKeyInfo()");
    // No scheme is passed, because a PKCS #8 EncryptedPrivateKeyInfo names its own encryption
    // algorithm.
    TRVKRYUtility::getPrivateKeyInfo(encryptedKey, viewOf(password), result, KMCMS_GetAlgorithmFactory());
}

void KMCMS_SignData(const PrivateKeyInfo& privateKey, const TRVBuffer& data,
                    const AlgorithmIdentifier& signatureAlgorithm, asn_bitstring& signature)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_SignData()");
    // The toolbox takes the algorithm before the data, the reverse of this function's own
    // parameters.
    TRVKRYUtility::signData(privateKey, signatureAlgorithm, viewOf(data), signature, KMCMS_GetAlgorithmFactory());
}

TRVBuffer KMCMS_ConvertBuffer(const trvkm_buffer* buffer)
{
    // A null record, a zero length and a null data pointer all become the same empty buffer, so
    // the code behind this cannot tell an absent input from an empty one.
    if (buffer == nullptr || buffer->length == 0 || buffer->data == nullptr)
        return TRVBuffer();
    return TRVBuffer(buffer->length, buffer->data);
}

void KMCMS_ConvertBuffer(const TRVBuffer* from, trvkm_buffer& to)
{
    // The record is emptied first, so it reads as 0 and null when there is nothing to copy or the
    // allocation fails. A block it still points at is not freed, so callers pass a record that
    // owns nothing.
    to.length = 0;
    to.data = nullptr;
    if (from == nullptr || from->getLength() == 0 || from->getValue() == nullptr)
        return;
    // The block comes from the library's allocator because KMCMS_FreeBuffer gives it back through
    // TRVKM_Free.
    unsigned char* copy = static_cast<unsigned char*>(TRVKM_Calloc(from->getLength(), 1));
    if (copy == nullptr)
        throw int(TRVKM_ERR_MEMORY_ALLOCATE);
    std::memcpy(copy, from->getValue(), from->getLength());
    to.length = from->getLength();
    to.data = copy;
}
