/*
 * Serves the protocol engine's requests for random bytes, RSA work, Base64 and key selection by
 * handing them to TRVKRYUtility, the own key record or the PKCS #1 helpers. Each bridge function
 * runs its body as a lambda inside frame, so a body may return a code or throw an int or an
 * exception, and the caller gets a code either way. Key-exchange blocks take one of two routes:
 * the context's temporary pairs are tried here, while the own key's record opens the block itself.
 * The calls that need an own key expect one chosen beforehand, normally through cms_setSSLInfo.
 * Contexts and key records are borrowed; only cms_cleanUp deletes something the caller held.
 */
#include "sslcms.h"

#include "rsapublickey.h"
#include "sslcmserror.h"
#include "sslctx.h"
#include "sslkey.h"
#include "sslpkcs1.h"
#include "ssltrace.h"
#include "subjectpublickeyinfo.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvkryutility.h"
#include "trvtracescope.h"
#include "x509_certificate.h"

#include <cstring>
#include <vector>

namespace {

const char kSource[] = "trvssl/src/sslcms";

// Every bridge function: its trace scope, and whatever it throws as a code.
template <class Body>
int frame(unsigned int line, const char* name, Body&& body)
{
    // The scope outlives the call below, so a failure is turned into its code while the function's
    // trace scope is still open.
    TRVTraceScope scope(kSource, line, TRVTRACE_SSL, name);
    return cms_runCaught(body);
}

// A null context is allowed and selects the library default. With a context the pointer leads into
// that context, so it must not be kept longer than the context lives.
const TRVKRYAlgorithmFactory* factoryOf(const TRVContext* context)
{
    return context != nullptr ? &context->algorithmFactory : TRVKRYUtility::getDefaultAlgorithmFactory();
}

// Turns the result codes of the ASN.1 setters into exceptions, so that cms_createPublicKey can run
// its steps in a row. The line is a parameter because __LINE__ in here would name this function
// and not the failing step.
void check(int code, int line)
{
    if (code != 0)
        throw TRVASNException(kSource, line, code, "RSA public key");
}

// The value without leading zero bytes, as the content bytes of a positive
// INTEGER.
std::vector<unsigned char> positiveInteger(const r_buffer_t& value)
{
    unsigned long start = 0;
    while (start < value.length && value.data[start] == 0)
        ++start;
    // Reached by an empty value as well as by one of zero bytes only; leaving here also keeps the
    // read of value.data[start] below in range. The int is thrown for frame to hand back as the
    // code.
    if (start == value.length)
        throw int(SSL_ERR_BAD_PARAMETER);
    // A DER INTEGER is signed, so a first byte of 0x80 or more needs a zero byte before it. For 00
    // 00 C1 05, start is 2 and sign is 1, giving the three bytes 00 C1 05; 01 00 01 passes through
    // unchanged.
    const unsigned long sign = (value.data[start] & 0x80) != 0 ? 1 : 0;
    std::vector<unsigned char> bytes(sign + value.length - start, 0);
    std::memcpy(bytes.data() + sign, value.data + start, value.length - start);
    return bytes;
}

// Gives the own-key functions one trace text and one code for a missing key. cms_getMyCertChain
// does not use it, since there a missing key just means an empty chain.
int noOwnKey()
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "UNKNOWN_ERROR set: SSL Handle doesn't have a certificate.");
    return SSL_ERR_UNKNOWN;
}

// The message of a block under whichever of the temporary pairs in use made
// it; both are tried, so the answer takes the same work either way.
int openWithTemporaryKey(TRVContext& context, const r_buffer_t& in, bool refuseRollback, TRVBuffer& message)
{
    // The first pair is used unconditionally, so there must be one; the second is null when no
    // previous pair is in use.
    const auto pairs = context.rsaTempKeyPair->inUse();
    SSLSecretBytes current;
    SSLSecretBytes previous;
    const unsigned int length = static_cast<unsigned int>(in.length);
    // Both results are stored before either is tested. Joining the two calls with || would skip
    // the second once the first succeeded, and the time taken would then tell which key fitted.
    const bool underCurrent = ssl_pkcs1Open(pairs.first->getRawPrivateKey(), in.data, length, refuseRollback, current);
    const bool underPrevious = pairs.second != nullptr &&
                               ssl_pkcs1Open(pairs.second->getRawPrivateKey(), in.data, length, refuseRollback, previous);
    if (!underCurrent && !underPrevious)
        return SSL_ERR_CRYPTO;
    const SSLSecretBytes& opened = underCurrent ? current : previous;
    TRVBuffer result;
    result.assign(static_cast<unsigned int>(opened.size()), opened.data());
    result.setSensitiveData();
    // The caller's buffer is assigned last, so a block that neither pair opens leaves it as it
    // was.
    message = result;
    return 0;
}

// The secret of a block under whichever temporary pair in use made it: the
// previous pair's answer is the current one's fallback, so both are always
// tried and neither answer is branched on.
int premasterUnderTemporaryKey(TRVContext& context, const r_buffer_t& in, unsigned int hello,
                               unsigned int alternative, const unsigned char* fallback, unsigned char* premaster)
{
    const auto pairs = context.rsaTempKeyPair->inUse();
    const unsigned int length = static_cast<unsigned int>(in.length);
    // Starting from the caller's fallback covers the case without a previous pair: the current
    // pair's call then receives that same fallback.
    SSLSecretBytes underPrevious(fallback, fallback + kSSLPremasterLength);
    const bool previousUsable =
        pairs.second == nullptr || ssl_pkcs1OpenPremaster(pairs.second->getRawPrivateKey(), in.data, length, hello,
                                                          alternative, fallback, underPrevious.data());
    // Has to come second, because underPrevious is its fallback input. A secret found under the
    // previous pair passes through this call when the current pair does not fit; if neither fits,
    // the caller's fallback passes through both.
    const bool currentUsable = ssl_pkcs1OpenPremaster(pairs.first->getRawPrivateKey(), in.data, length, hello,
                                                      alternative, underPrevious.data(), premaster);
    // These flags speak of keys that could not be used, not of a badly formed block, so this
    // branch gives nothing away about the block's contents.
    return previousUsable && currentUsable ? 0 : int(SSL_ERR_CRYPTO);
}

// Does the padding and the raw RSA step separately, because the rollback marker has to go into the
// padding, which the one-step library call used for ordinary encryption leaves no way to ask for
// here.
TRVBuffer encryptWithMarker(const TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data)
{
    const TRVKRYAlgorithmFactory* factory = factoryOf(context);
    const SSLRandomSource random = [factory](unsigned char* bytes, unsigned int length) {
        const TRVBuffer drawn = TRVKRYUtility::generateRandomData(length, nullptr, factory);
        for (unsigned int i = 0; i < length && i < drawn.getLength(); ++i)
            bytes[i] = drawn.getValue()[i];
    };
    std::vector<unsigned char> block;
    std::vector<unsigned char> encrypted;
    const SSLRsaRawKey publicKey(key);
    const unsigned int modulusLength = publicKey.modulusLength();
    // The order matters: the modulus length sets the size of the padded block, and the block must
    // be filled before the raw operation reads it. Each || stops the chain at the first failure,
    // and all three failures give the same code.
    if (modulusLength == 0 ||
        !ssl_pkcs1Pad(modulusLength, data.data, static_cast<unsigned int>(data.length), true, random, block) ||
        !publicKey.rawPublic(block.data(), static_cast<unsigned int>(block.size()), encrypted))
        throw int(SSL_ERR_CRYPTO);
    // The padded block contains the plaintext, so it is wiped before the vector releases its
    // memory.
    ssl_cleanse(block.data(), block.size());
    return TRVBuffer(static_cast<unsigned int>(encrypted.size()), encrypted.data());
}

}  // namespace

int RNG_ProtectedGenRanBytes(TRVContext* context, unsigned char* destination, int length)
{
    return frame(__LINE__, "RNG_ProtectedGenRanBytes", [&] {
        // A negative length counts as nothing to do, just like zero, and the call succeeds without
        // touching the destination.
        if (destination == nullptr || length <= 0)
            return 0;
        const TRVBuffer bytes =
            TRVKRYUtility::generateRandomData(static_cast<unsigned int>(length), nullptr, factoryOf(context));
        // Checking the length first keeps the copy from reading past a short buffer, and on
        // failure the destination stays unwritten. The int(...) gives every return of the lambda
        // the same deduced type.
        if (bytes.getLength() != static_cast<unsigned int>(length))
            return int(SSL_ERR_CRYPTO);
        std::copy(bytes.getValue(), bytes.getValue() + length, destination);
        return 0;
    });
}

int cms_getCertPublicKey(const r_buffer_t& certificate, TRVKRYKey* out)
{
    return frame(__LINE__, "cms_getCertPublicKey", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        // The decoded certificate is only a local stepping stone; *out is assigned after both
        // decoding and conversion, so an exception from either leaves it alone.
        x509_certificate decoded;
        TRVASNUtility::setDEREncoding(certificate, decoded);
        *out = TRVKRYUtility::convertPublicKey(decoded.tbsCertificate.subjectPublicKeyInfo);
        return 0;
    });
}

// Builds the key in two DER layers: modulus and exponent become an RSAPublicKey, whose encoding is
// then the bit string inside a SubjectPublicKeyInfo. The caller's key is assigned only once
// everything has been encoded.
int cms_createPublicKey(const r_buffer_t& modulus, const r_buffer_t& exponent, TRVKRYKey* out)
{
    return frame(__LINE__, "cms_createPublicKey", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        const std::vector<unsigned char> n = positiveInteger(modulus);
        const std::vector<unsigned char> e = positiveInteger(exponent);
        RSAPublicKey rsaKey;
        check(rsaKey.modulus.set_value(n.data(), n.size()), __LINE__);
        check(rsaKey.publicExponent.set_value(e.data(), e.size()), __LINE__);
        const TRVBuffer rsaDER = TRVASNUtility::getDEREncoding(rsaKey);
        SubjectPublicKeyInfo spki;
        // The arc count is passed by hand and must match the length of VALUE_RSA.
        check(spki.algorithm.algorithm.set_value(TRVASNOID::VALUE_RSA, 7), __LINE__);
        // This is an encoded ASN.1 NULL. The RSA key algorithm identifier carries an explicit NULL
        // as its parameters, so they must not simply be left out.
        static const unsigned char kNull[] = {0x05, 0x00};
        r_buffer_t nullView(kNull, sizeof kNull);
        check(spki.algorithm.parameters.read(nullView), __LINE__);
        // A bit string is measured in bits: an inner encoding of 140 bytes is given as 1120, with
        // no unused bits at the end.
        check(spki.subjectPublicKey.set_value(rsaDER.getValue(), 8ul * rsaDER.getLength()), __LINE__);
        TRVKRYKey key;
        key.setType(TRVKRYKey::TYPE_PUBLIC);
        key.setAlgorithm(TRVKRYKey::ALGORITHM_RSA);
        // The format has to describe the blob set below, which is the whole SubjectPublicKeyInfo
        // and not the bare RSAPublicKey.
        key.setFormat(TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER);
        key.setKeyBlob(TRVASNUtility::getDEREncoding(spki));
        *out = key;
        return 0;
    });
}

int cms_verifyData_MD5WithRSA(TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data,
                              const r_buffer_t& signature, int* verified)
{
    // The return code says whether the check could run and *verified says how it ended, so a
    // caller has to look at both.
    return frame(__LINE__, "cms_verifyData_MD5WithRSA", [&] {
        if (verified == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *verified = TRVKRYUtility::verifyData_MD5WithRSA(key, data, signature, factoryOf(context)) ? 1 : 0;
        return 0;
    });
}

int cms_encryptData_RSAPKCS(TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* out,
                            int rollbackMarker)
{
    return frame(__LINE__, "cms_encryptData_RSAPKCS", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *out = rollbackMarker != 0 ? encryptWithMarker(context, key, data)
                                   : TRVKRYUtility::encryptData_RSAPKCS(key, data, nullptr, factoryOf(context));
        return 0;
    });
}

int cms_decryptData_RSAPKCS(TRVContext* context, const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* out)
{
    return frame(__LINE__, "cms_decryptData_RSAPKCS", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *out = TRVKRYUtility::decryptData_RSAPKCS(key, data, nullptr, factoryOf(context));
        return 0;
    });
}

int cms_encodeData_BASE64(const r_buffer_t& in, TRVBuffer* out)
{
    return frame(__LINE__, "cms_encodeData_BASE64", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *out = TRVKRYUtility::encodeData_BASE64(in, nullptr);
        return 0;
    });
}

int cms_decodeData_BASE64(const r_buffer_t& in, TRVBuffer* out)
{
    return frame(__LINE__, "cms_decodeData_BASE64", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *out = TRVKRYUtility::decodeData_BASE64(in, nullptr);
        return 0;
    });
}

int cms_setSSLInfo(const char* label, int checkValidity, TRVContext* context, TRVKeyRecord*& ownKey)
{
    return frame(__LINE__, "cms_setSSLInfo", [&] {
        // Without a context there is no key to find, so that case is treated like an unknown
        // label.
        TRVKeyRecord* record = context != nullptr ? context->GetKeyByLabel(label) : nullptr;
        // A missing default key gives 0 even with checkValidity set, so a return of 0 does not
        // prove that a key was selected; ownKey then keeps its earlier value.
        if (record == nullptr)
            return checkValidity != 0 && label != nullptr ? int(SSL_ERR_BAD_KEYFILE_LABEL) : 0;
        ownKey = record;
        // Null strings are replaced by empty ones because a null argument for %s is undefined in
        // printf-style formatting.
        ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Found key. Label = %s, DN = %s\n",
                  record->getLabel() != nullptr ? record->getLabel() : "",
                  record->getSubjectDN() != nullptr ? record->getSubjectDN() : "");
        if (checkValidity == 0)
            return 0;
        // The set-up error is reported ahead of the validity check, so a key that is both broken
        // and out of date returns its set-up code.
        if (record->getInitError() != 0)
            return record->getInitError();
        return record->getIsMyCertValid() != 0 ? 0 : int(SSL_ERR_BAD_DATE);
    });
}

int cms_getMyPrivateKeySizeInBit(const TRVKeyRecord* ownKey, int* bits)
{
    return frame(__LINE__, "cms_getMyPrivateKeySizeInBit", [&] {
        if (ownKey == nullptr)
            return noOwnKey();
        if (bits == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *bits = ownKey->getKeySizeInBits();
        return 0;
    });
}

int cms_getMyCertChain(const TRVKeyRecord* ownKey, r_buffer_t* out)
{
    return frame(__LINE__, "cms_getMyCertChain", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        // A missing key is a success with an empty view. Otherwise the view points at bytes held
        // by the key record and must not be used after that record is gone.
        if (ownKey == nullptr)
            out->set(nullptr, 0);
        else
            out->set(ownKey->getCertChain(), ownKey->getCertChainLength());
        return 0;
    });
}

int cms_decryptDataWithPrivate_RSAPKCS(TRVContext* context, const TRVKeyRecord* ownKey, int useTemporaryKey,
                                       const r_buffer_t& in, TRVBuffer* out, int refuseRollback)
{
    return frame(__LINE__, "cms_decryptDataWithPrivate_RSAPKCS", [&] {
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        // With a temporary key the own key is not looked at, so ownKey may be null on this route.
        if (useTemporaryKey != 0) {
            if (context == nullptr || context->rsaTempKeyPair == nullptr)
                return int(SSL_ERR_BAD_PARAMETER);
            return openWithTemporaryKey(*context, in, refuseRollback != 0, *out);
        }
        if (ownKey == nullptr)
            return noOwnKey();
        return ownKey->RSAPKCS1_OpenKeyExchange(in, nullptr, refuseRollback != 0, *out);
    });
}

int cms_decryptPremaster_RSAPKCS(TRVContext* context, const TRVKeyRecord* ownKey, int useTemporaryKey,
                                 const r_buffer_t& in, unsigned int hello, unsigned int alternative,
                                 const unsigned char* fallback, unsigned char* premaster)
{
    return frame(__LINE__, "cms_decryptPremaster_RSAPKCS", [&] {
        // Both pointers are needed on either route, so they are checked before the key is chosen.
        // The temporary route reads kSSLPremasterLength bytes from fallback, so it must be at
        // least that long.
        if (fallback == nullptr || premaster == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        if (useTemporaryKey != 0) {
            if (context == nullptr || context->rsaTempKeyPair == nullptr)
                return int(SSL_ERR_BAD_PARAMETER);
            return premasterUnderTemporaryKey(*context, in, hello, alternative, fallback, premaster);
        }
        if (ownKey == nullptr)
            return noOwnKey();
        return ownKey->RSAPKCS1_OpenPremaster(in, nullptr, hello, alternative, fallback, premaster);
    });
}

int cms_encryptDataWithPrivate_RSAPKCS(const TRVKeyRecord* ownKey, const r_buffer_t& in, TRVBuffer* out)
{
    return frame(__LINE__, "cms_encryptDataWithPrivate_RSAPKCS", [&] {
        if (ownKey == nullptr)
            return noOwnKey();
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *out = ownKey->RSAPKCS1_EncryptWithPrivate(in);
        return 0;
    });
}

int cms_signDataWithPrivate_MD5WithRSA(const TRVKeyRecord* ownKey, const r_buffer_t& in, TRVBuffer* out)
{
    return frame(__LINE__, "cms_signDataWithPrivate_MD5WithRSA", [&] {
        if (ownKey == nullptr)
            return noOwnKey();
        if (out == nullptr)
            return int(SSL_ERR_BAD_PARAMETER);
        *out = ownKey->RSAMD5_SignWithPrivate(in);
        return 0;
    });
}

int cms_cleanUp(TRVKRYKey*& peerPublicKey)
{
    return frame(__LINE__, "cms_cleanUp", [&] {
        // The caller's pointer is cleared through the reference before the key is deleted, so a
        // repeated call finds null, and deleting null does nothing.
        TRVKRYKey* key = peerPublicKey;
        peerPublicKey = nullptr;
        // The engine makes the peer's key as a TRVKRYKey itself, never as
        // something derived from it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        delete key;
#pragma GCC diagnostic pop
        return 0;
    });
}
