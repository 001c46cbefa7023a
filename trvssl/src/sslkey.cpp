/*
 * Builds one RSA key record from a database entry or a token item, then signs, decrypts and
 * answers checks with it. A constructor only stores its source; init or init_pkcs11 must follow,
 * and both run their steps inside completing and end in buildCertChain. For a database key, init
 * decrypts once under the password and keeps two forms: a re-encrypted one, which withPrivateKey
 * opens per operation, and a raw one for the key exchange and short signatures. Later operations
 * still use the algorithm factory given at completion, so it has to outlive the record.
 */
#include "sslkey.h"

#include "sslcmserror.h"
#include "sslengine.h"
#include "sslextra.h"
#include "sslpkcs1.h"
#include "ssltrace.h"
#include "privatekeyinfo.h"
#include "trvasnexception.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvkeycertitem.h"
#include "trvkryutility.h"
#include "trvtracescope.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"

#include <ctime>

#include <openssl/crypto.h>

namespace {

const char kSource[] = "trvssl/src/sslkey";
const unsigned int kNonceLength = 8;
const unsigned int kSaltLength = 16;

r_buffer_t viewOf(const TRVBuffer& buffer)
{
    return r_buffer_t(buffer.getValue(), buffer.getLength());
}

// The text with its terminating NUL.
TRVBuffer textBuffer(const TRVString& text)
{
    return TRVBuffer(text.length() + 1, reinterpret_cast<const unsigned char*>(text.c_str()));
}

// The reads report by return code. A failure of the first skips the second, and either one becomes
// an exception that completing stores in initError.
void readValidity(const x509_certificate& certificate, long& notBefore, long& notAfter)
{
    const Validity& validity = certificate.tbsCertificate.validity;
    int code = validity.notBefore.get_value(notBefore);
    if (code == 0)
        code = validity.notAfter.get_value(notAfter);
    if (code != 0)
        throw TRVASNException(kSource, __LINE__, code, "validity");
}

TRVString subjectOf(const x509_certificate& certificate)
{
    return TRVASNUtility::getRFC2253String(certificate.tbsCertificate.subject, 0);
}

void appendListEntry(TRVBuffer& list, const TRVBuffer& der)
{
    const unsigned int length = der.getLength();
    // Most significant byte first: a DER of 1000 bytes gets the prefix 00 03 E8. Three bytes hold
    // lengths up to 16777215.
    const unsigned char prefix[3] = {static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length)};
    list.append(3, prefix);
    list += der;
}

}  // namespace

// rawPrivateKey starts as an empty object, not null, because the signing and key-exchange paths
// dereference it without a null test, even when init failed before filling it.
TRVKeyRecord::TRVKeyRecord(TRVASNKeyRecord* record)
    : keyRecord(record), validatorManager(nullptr), algorithmFactory(nullptr), initError(0), notBefore(0),
      notAfter(0), caNotBefore(0), caNotAfter(0), protectedPrivateKey(ASN_SENSITIVE), keySizeInBits(0),
      isSoftwareKey(1), chainSubjects(nullptr), ownCertData(nullptr), ownCertDataCount(0),
      rawPrivateKey(new SSLRsaRawKey())
{
}

// The key handle and the certificate are fetched here, so init_pkcs11 works without the item.
// isSoftwareKey 0 later steers the operations to tokenPrivateKey.
TRVKeyRecord::TRVKeyRecord(TRVKeyCertItem& item)
    : validatorManager(nullptr), algorithmFactory(nullptr), initError(0), notBefore(0), notAfter(0),
      caNotBefore(0), caNotAfter(0), protectedPrivateKey(ASN_SENSITIVE), keySizeInBits(0), isSoftwareKey(0),
      chainSubjects(nullptr), ownCertData(nullptr), ownCertDataCount(0), rawPrivateKey(new SSLRsaRawKey())
{
    tokenPrivateKey = item.getKey();
    item.getCertificate(certificate);
}

TRVKeyRecord::~TRVKeyRecord()
{
    if (ownCertData != nullptr)
        ssl_engine().cms_freeNewCertData(ownCertData, ownCertDataCount);
    ssl_listFree(chainSubjects);
}

// A core exception becomes its engine code, a thrown code stays itself;
// anything else is traced and passed on.
template <class Body>
void TRVKeyRecord::completing(Body body)
{
    try {
        body();
    } catch (const TRVException& e) {
        cms_traceException(e);
        initError = cms_exceptionToError(e);
    } catch (int code) {
        initError = code;
    } catch (...) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Caught unknown exception.");
        throw;
    }
}

void TRVKeyRecord::init(TRVVALManager* manager, const TRVKRYAlgorithmFactory* factory, const char* password)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVKeyRecord::init");
    validatorManager = manager;
    algorithmFactory = factory;
    completing([&] {
        // The nonce has to exist before the key is re-encrypted below, where it serves as the
        // password.
        initNonce();
        const EncryptedPrivateKeyInfo* encrypted =
            keyRecord != nullptr ? keyRecord->getEncryptedPrivateKeyInfo() : nullptr;
        // A second init ends here too, because the first one dropped keyRecord.
        if (encrypted == nullptr)
            throw int(SSL_ERR_NO_PRIVATE_KEY);
        const x509_certificate& own = keyRecord->getCertificate();
        readValidity(own, notBefore, notAfter);
        // The buffer counts the NUL, so an empty label still has length 1 and getLabel returns an
        // empty text. Null from the getter means that completion did not get this far.
        label = textBuffer(TRVASNUtility::getAsString(keyRecord->label));
        subjectDN = textBuffer(subjectOf(own));
        const TRVBuffer secret = TRVKRYUtility::getPasswordAsBuffer(password != nullptr ? password : "");
        PrivateKeyInfo clear(ASN_SENSITIVE);
        // If this decryption throws, the steps below are skipped: passwordCheck stays empty, and
        // getIsPasswordValid then answers 0 whatever it is given.
        TRVKRYUtility::getPrivateKeyInfo(*encrypted, viewOf(secret), clear, algorithmFactory);
        keySizeInBits = static_cast<int>(TRVKRYUtility::getModulusBits_RSA(clear));
        rawPrivateKey.reset(new SSLRsaRawKey(TRVKRYUtility::convertPrivateKey(clear)));
        // withPrivateKey reverses this with the same nonce, so protectedPrivateKey and nonce
        // belong together and must only be replaced as a pair.
        TRVKRYUtility::getEncryptedPrivateKeyInfo(TRVASNOID::PBEWithMD5AndDESCBC, clear, viewOf(nonce),
                                                  protectedPrivateKey, algorithmFactory);
        setPasswordCheck(secret);
        buildCertChain(own);
    });
    // The database record, with its key under the database password, is
    // needed no longer.
    keyRecord.reset();
}

// Completes a token key from its certificate alone: the modulus size comes from the public key. No
// nonce, raw key or password check is made, so getIsPasswordValid answers 0 for such a record.
void TRVKeyRecord::init_pkcs11(TRVVALManager* manager, const TRVKRYAlgorithmFactory* factory, const char* name)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVKeyRecord::init_pkcs11");
    validatorManager = manager;
    algorithmFactory = factory;
    completing([&] {
        readValidity(certificate, notBefore, notAfter);
        label = textBuffer(TRVString(name != nullptr ? name : ""));
        subjectDN = textBuffer(subjectOf(certificate));
        keySizeInBits =
            static_cast<int>(TRVKRYUtility::getModulusBits_RSA(certificate.tbsCertificate.subjectPublicKeyInfo));
        buildCertChain(certificate);
    });
}

void TRVKeyRecord::initNonce()
{
    nonce = TRVKRYUtility::generateRandomData(kNonceLength, nullptr, algorithmFactory);
    nonce.setSensitiveData();
}

void TRVKeyRecord::setPasswordCheck(const TRVBuffer& password)
{
    // The salt comes first because passwordMac reads it from the member. A new salt without a new
    // passwordCheck would make the right password fail.
    passwordSalt = TRVKRYUtility::generateRandomData(kSaltLength, nullptr, algorithmFactory);
    passwordCheck = passwordMac(password);
}

TRVBuffer TRVKeyRecord::passwordMac(const TRVBuffer& password) const
{
    return TRVKRYUtility::digestData_SHA1(viewOf(passwordSalt), viewOf(password), algorithmFactory);
}

// The own certificate, then its issuers up to the anchor the validators
// find, each as a 3-byte length and its DER.
void TRVKeyRecord::buildCertChain(const x509_certificate& own)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVKeyRecord::buildCertChain");
    const TRVBuffer ownDER = TRVASNUtility::getDEREncoding(own);
    // The certificate data and the own subject are recorded before the chain is built, so they
    // remain when the build fails and only the issuers are absent.
    keepOwnCertData(ownDER);
    chainSubjects = ssl_listAppend(chainSubjects, subjectOf(own).c_str());
    TRVBuffer list;
    appendListEntry(list, ownDER);
    const TRVVALChainResult built = validatorManager->buildCertificateChain(own, nullptr);
    // The result is owned before its code is tested, so the throw below releases the container as
    // well.
    const std::unique_ptr<TRVASNCertificateContainer> chain(built.chain);
    if (built.code != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Failed to build cert chain, err = %d.", built.code);
        throw TRVVALException(kSource, __LINE__, built.code, "buildCertificateChain");
    }
    caNotBefore = 0;
    caNotAfter = 0;
    // Walks the container backwards and passes over its last entry, since the own certificate is
    // already listed. With 3 entries the body sees index 1, then 0; with 1 entry or none it does
    // not run. The test before the unsigned decrement keeps size() - 1 from wrapping on an empty
    // container.
    for (unsigned int i = chain->size() > 0 ? chain->size() - 1 : 0; i-- > 0;) {
        const x509_certificate& issuer = *(*chain)[i];
        long from = 0;
        long until = 0;
        readValidity(issuer, from, until);
        // The window is the overlap of the issuers' validities: the latest start and the earliest
        // end. Issuers valid 100 to 900 and 200 to 800 leave 200 to 800. Zero means not set yet,
        // so the first issuer sets both bounds.
        if (caNotBefore == 0 || from > caNotBefore)
            caNotBefore = from;
        if (caNotAfter == 0 || until < caNotAfter)
            caNotAfter = until;
        chainSubjects = ssl_listAppend(chainSubjects, subjectOf(issuer).c_str());
        appendListEntry(list, TRVASNUtility::getDEREncoding(issuer));
    }
    // Assigned only after every issuer was encoded, so an exception on the way never leaves a
    // partial list in certChain.
    certChain = list;
}

// What the handles show of the key's certificate.  A certificate the key
// was made from decodes; should its view fail all the same, the key stays
// usable and shows no data.
void TRVKeyRecord::keepOwnCertData(const TRVBuffer& der)
{
    SSLEngine& engine = ssl_engine();
    // The old data is released with its own count, and both members are cleared before the new
    // call, so a failure there cannot leave a freed pointer for the destructor.
    engine.cms_freeNewCertData(ownCertData, ownCertDataCount);
    ownCertData = nullptr;
    ownCertDataCount = 0;
    const int code = engine.cms_getNewCertData(der.getValue(), der.getLength(), &ownCertData, &ownCertDataCount);
    if (code != 0)
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "No certificate data for the key, err = %d.", code);
}

int TRVKeyRecord::getIsMyCertValid() const
{
    return getIsMyCertValid(static_cast<long>(std::time(nullptr)));
}

int TRVKeyRecord::getIsMyCertValid(long now) const
{
    if (now < notBefore || now > notAfter) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "certificate expired.");
        return 0;
    }
    // Both bounds stay 0 when the chain brought no issuer; the CA test is then skipped and the own
    // validity decides alone.
    if (caNotBefore != 0 && caNotAfter != 0 && (now < caNotBefore || now > caNotAfter)) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "CA certificate expired.");
        return 0;
    }
    return 1;
}

int TRVKeyRecord::getIsPasswordValid(const char* password) const
{
    // An empty passwordCheck marks a token key or a record whose init did not reach
    // setPasswordCheck. Without this test there would be nothing meaningful to compare with.
    if (password == nullptr || password[0] == '\0' || passwordCheck.getLength() == 0)
        return 0;
    const TRVBuffer mac = passwordMac(TRVKRYUtility::getPasswordAsBuffer(password));
    // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from
    // both sides. Its running time does not depend on where the bytes differ, unlike memcmp.
    return mac.getLength() == passwordCheck.getLength() &&
                   CRYPTO_memcmp(mac.getValue(), passwordCheck.getValue(), mac.getLength()) == 0
               ? 1
               : 0;
}

// The operation with the private key: the token's key, or a clear copy of
// a database key that is wiped when the operation ends.
template <class Operation>
TRVBuffer TRVKeyRecord::withPrivateKey(Operation operation) const
{
    // A token key is only a handle, so there is nothing to decrypt here.
    if (isSoftwareKey == 0)
        return operation(tokenPrivateKey);
    // Each call decrypts into its own local object and changes no member, which lets several
    // connections use one record at the same time.
    PrivateKeyInfo clear(ASN_SENSITIVE);
    TRVKRYUtility::getPrivateKeyInfo(protectedPrivateKey, viewOf(nonce), clear, algorithmFactory);
    const TRVKRYKey key = TRVKRYUtility::convertPrivateKey(clear);
    return operation(key);
}

// The MD5 digest is part of this signature operation, so data is the message itself.
// RSAPKCS1_EncryptWithPrivate, by contrast, pads the bytes as they are given.
TRVBuffer TRVKeyRecord::RSAMD5_SignWithPrivate(const r_buffer_t& data) const
{
    return withPrivateKey(
        [&](const TRVKRYKey& key) { return TRVKRYUtility::signData_MD5WithRSA(key, data, algorithmFactory); });
}

// A key of the database signs with its decoded form; a token, or a message
// too long for the key, takes the general path and its errors.
TRVBuffer TRVKeyRecord::RSAPKCS1_EncryptWithPrivate(const r_buffer_t& data) const
{
    std::vector<unsigned char> block;
    SSLSecretBytes signature;
    // The steps run left to right, and the first that fails drops to withPrivateKey below. The
    // length test precedes the narrowing cast, and block is filled by the padding step before
    // rawPrivate reads it.
    if (isSoftwareKey != 0 && data.length < rawPrivateKey->modulusLength() &&
        ssl_pkcs1SignaturePad(rawPrivateKey->modulusLength(), data.data, static_cast<unsigned int>(data.length),
                              block) &&
        rawPrivateKey->rawPrivate(block.data(), static_cast<unsigned int>(block.size()), signature))
        return TRVBuffer(static_cast<unsigned int>(signature.size()), signature.data());
    return withPrivateKey([&](const TRVKRYKey& key) {
        return TRVKRYUtility::encryptData_RSAPKCS(key, data, nullptr, algorithmFactory);
    });
}

TRVBuffer TRVKeyRecord::RSAPKCS1_DecryptWithPrivate(const r_buffer_t& data, const TRVKRYKey* overrideKey) const
{
    auto decrypt = [&](const TRVKRYKey& key) {
        return TRVKRYUtility::decryptData_RSAPKCS(key, data, nullptr, algorithmFactory);
    };
    // An override key is used directly and takes precedence over the own key, whether that is a
    // database or a token key.
    return overrideKey != nullptr ? decrypt(*overrideKey) : withPrivateKey(decrypt);
}

int TRVKeyRecord::RSAPKCS1_OpenKeyExchange(const r_buffer_t& block, const TRVKRYKey* overrideKey,
                                          bool refuseRollback, TRVBuffer& message) const
{
    bool opened = false;
    TRVBuffer result;
    auto open = [&](const SSLRsaRawKey& key) {
        SSLSecretBytes text;
        opened = ssl_pkcs1Open(key, block.data, static_cast<unsigned int>(block.length), refuseRollback, text);
        // The result is copied and marked sensitive whether or not the block opened, so this step
        // adds no branch on the outcome; the only test of opened comes after all paths have
        // joined.
        result.assign(static_cast<unsigned int>(text.size()), text.data());
        result.setSensitiveData();
    };
    if (overrideKey != nullptr) {
        // The override key is decoded for this one call, while a database key reuses the form init
        // decoded.
        open(SSLRsaRawKey(*overrideKey));
    } else if (isSoftwareKey != 0) {
        open(*rawPrivateKey);
    } else {
        // The token unpads the block itself; its refusal is the same answer.
        try {
            result = RSAPKCS1_DecryptWithPrivate(block, nullptr);
            result.setSensitiveData();
            opened = true;
        } catch (const TRVException&) {
        }
    }
    // message is written only past this point, so a caller's buffer keeps its old content on
    // refusal.
    if (!opened)
        return SSL_ERR_CRYPTO;
    message = result;
    return 0;
}

int TRVKeyRecord::RSAPKCS1_OpenPremaster(const r_buffer_t& block, const TRVKRYKey* overrideKey,
                                        unsigned int hello, unsigned int alternative,
                                        const unsigned char* fallback, unsigned char* premaster) const
{
    // Only the own key of a token record goes this way; an override key is opened by libcrypto
    // even when the record's own key is on a token.
    if (overrideKey == nullptr && isSoftwareKey == 0)
        return tokenPremaster(block, hello, alternative, fallback, premaster);
    const unsigned int length = static_cast<unsigned int>(block.length);
    const bool usable =
        overrideKey != nullptr
            ? ssl_pkcs1OpenPremaster(SSLRsaRawKey(*overrideKey), block.data, length, hello, alternative, fallback, premaster)
            : ssl_pkcs1OpenPremaster(*rawPrivateKey, block.data, length, hello, alternative, fallback, premaster);
    // usable speaks of the key, not of the block. A caller must not read 0 as proof that the block
    // was well formed.
    return usable ? 0 : SSL_ERR_CRYPTO;
}

// The token unpads the block itself and refuses a bad one: its answer is
// out of our hands, and the caller hides a refusal as it hides a bad block.
int TRVKeyRecord::tokenPremaster(const r_buffer_t& block, unsigned int hello, unsigned int alternative,
                                 const unsigned char* fallback, unsigned char* premaster) const
{
    TRVBuffer message;
    try {
        message = RSAPKCS1_DecryptWithPrivate(block, nullptr);
        message.setSensitiveData();
    } catch (const TRVException&) {
        // Selecting with empty bytes still fills premaster, so the handshake can go on with the
        // fallback and does not have to stop at the refusal.
        ssl_selectPremaster(SSLSecretBytes(), hello, alternative, fallback, premaster);
        return SSL_ERR_CRYPTO;
    }
    const unsigned char* bytes = message.getValue();
    // A null value pointer gives an empty range here, whatever length goes with it, and so takes
    // the same selection as a refused block.
    const SSLSecretBytes opened(bytes, bytes + (bytes != nullptr ? message.getLength() : 0));
    ssl_selectPremaster(opened, hello, alternative, fallback, premaster);
    return 0;
}
