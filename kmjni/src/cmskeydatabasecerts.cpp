// The CMSKeyDatabase natives of certificates and requests: self-signed
// certificates, requests and issuing, receiving, adding and extracting
// certificates, renewal, PKCS #7 lists and chain validation.
#include "com_nqv_trv_certdesk_basic_CMSKeyDatabase.h"

#include "certificatefile.h"
#include "javabytes.h"
#include "javatext.h"
#include "jnidebug.h"
#include "keydbsession.h"
#include "keydbtexts.h"
#include "nativecall.h"
#include "trvjni.h"
#include "trvkmarmour.h"

#include <memory>
#include <string>

namespace {

// The DN item comes from the native side as a raw pointer, so it must go back through
// TRVKM_FreeDNItem and not through delete. unique_ptr skips the deleter for a null pointer, so an
// empty DNItem costs nothing.
struct DNItemFree {
    void operator()(TRVKM_DNItem* item) const { TRVKM_FreeDNItem(item); }
};
typedef std::unique_ptr<TRVKM_DNItem, DNItemFree> DNItem;

// The same arrangement for the list taken from PKCS #7 data: one call on the head hands back the
// whole list, so the entries must not be freed one by one as well.
struct CertItemListFree {
    void operator()(TRVKM_CertItemList* list) const { TRVKM_FreeCertItemList(list); }
};

// A conversion that leaves the pointer null gives an empty DNItem. Both callers test for that and
// answer TRVKM_ERR_INVALID_DN_INPUT, so the null pointer is the failure signal here and the caller
// owns whatever else is returned.
DNItem subjectOf(JNIEnv* env, jobject subject)
{
    TRVKM_DNItem* item = nullptr;
    JavaDNItem2CDN(env, subject, &item);
    return DNItem(item);
}

// A jboolean is an unsigned 8-bit value and can hold more than 0 and 1. Only 1 passes as true: 1
// gives 1, while 0 and 2 both give 0.
TRVKM_BOOL exactlyOne(jboolean value)
{
    return value == 1 ? 1 : 0;
}

// The debug line of certificate bytes: the hex of at most the first 32
// bytes of the copy.
void debugCertificate(const char* format, const JavaBytes& bytes)
{
    // Leaving early spares building the hex text when no debug line would be written.
    if (!jniDebugOn())
        return;
    // A missing copy prints as "null" and an empty one as nothing, so the two can be told apart in
    // the debug output.
    std::string hex = bytes.get() != nullptr ? "" : "null";
    static const char kDigits[] = "0123456789abcdef";
    // The null test comes first, so a missing copy shows 0 bytes whatever its length says and the
    // loop never touches the pointer. With 40 bytes, 32 are shown as 64 digits followed by "...";
    // with exactly 32 there are 64 digits and no dots.
    const unsigned int shown = bytes.get() != nullptr ? (bytes.length() < 32 ? bytes.length() : 32) : 0;
    for (unsigned int i = 0; i < shown; ++i) {
        // High half first, then low half: the byte 0x3f gives 3 and then 15, which add "3" and
        // "f".
        hex += kDigits[bytes.get()[i] >> 4];
        hex += kDigits[bytes.get()[i] & 15];
    }
    if (shown < bytes.length() && bytes.get() != nullptr)
        hex += "...";
    // The format goes to jniDebug with one string argument, so each caller's format must hold
    // exactly one %s.
    jniDebug(format, hex.c_str());
}

}  // namespace

// Creates the certificate from a Java subject and answers the code that comes back from the
// database work. Bad texts and a bad subject are answered before the database is opened, so
// neither of them can change it.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1CreateNewSelfSigedCertificate(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jint version, jstring keyLabel,
    jboolean setAsDefault, jint keySize, jobject subject, jint numValidDays, jstring certFileName,
    jboolean saveAsBase64EncodedData)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        const JavaText certFile(env, certFileName, "cCertFileName");
        // The certificate file name is optional here, unlike in the natives for requests and
        // issuing. A null jstring passes; what is refused is a name that was given but whose text
        // could not be obtained.
        if (!texts.complete || (certFileName != nullptr && !certFile))
            return TRVKM_ERR_PARAMETER;
        jniDebug("JNI_DEBUG......to call JavaDNItem2CDN()\n");
        // The code is declared outside the inner block because it must outlive the DN item. The
        // closing brace frees the item, which makes the later debug line about TRVKM_FreeDNItem
        // true when it is written; without the block the item would live until the return.
        int code;
        {
            const DNItem name = subjectOf(env, subject);
            if (!name)
                return TRVKM_ERR_INVALID_DN_INPUT;
            jniDebug("JNI_DEBUG......to call TRVKM_CreateSelfSignedCert()\n");
            code = onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
                // The version becomes the library's enum by a plain cast, so the numbers used on
                // the Java side have to equal the enum's values.
                return TRVKM_CreateSelfSignedCert(h, texts.label.get(), setAsDefault,
                                                  static_cast<TRVKM_X509CERT_VERSION>(version),
                                                  static_cast<unsigned int>(keySize), name.get(),
                                                  static_cast<unsigned int>(numValidDays), certFile.get(),
                                                  saveAsBase64EncodedData);
            });
            jniDebug("JNI_DEBUG......after call TRVKM_CreateSelfSignedCert()\n");
        }
        jniDebug("JNI_DEBUG......after call TRVKM_FreeDNItem()\n");
        jniDebug("JNI_DEBUG......to exit CMSKeyDatabase_c_1CreateNewSelfSigedCertificate()\n");
        return code;
    });
}

// One native serves two operations, chosen by newRequest. When it is false the request is made
// again for the label alone, and keySize and subject are not looked at.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1CreateNewCertRequest(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel, jint keySize,
    jobject subject, jstring certReqFileName, jboolean newRequest)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        const JavaText requestFile(env, certReqFileName, "cCertReqFileName");
        // The request file is required in both cases, so a null name ends here as a parameter
        // error.
        if (!texts.complete || !requestFile)
            return TRVKM_ERR_PARAMETER;
        if (!newRequest)
            return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
                return TRVKM_ReCreateCertReq(h, texts.label.get(), requestFile.get(), nullptr, nullptr);
            });
        // The subject is converted only on the path that uses it. Moving this above the newRequest
        // test would make re-creation fail for callers that pass a null subject.
        const DNItem name = subjectOf(env, subject);
        if (!name)
            return TRVKM_ERR_INVALID_DN_INPUT;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            return TRVKM_CreateNewCertReq(h, texts.label.get(), static_cast<unsigned int>(keySize), name.get(),
                                          requestFile.get(), nullptr, nullptr);
        });
    });
}

// Signs a request read from a file with the key named by issuerKeyLabel and has the certificate
// written to certFileName. The request is decoded into memory first, so an unreadable request file
// ends the call before the database is opened.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1IssueCertificate(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring issuerKeyLabel, jint version,
    jstring serialNumber, jint numValidDays, jstring certReqFileName, jstring certFileName,
    jboolean saveAsBase64EncodedData)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        // The label belongs to the issuer, so it is taken as a text of its own and KeyDbTexts is
        // built without one. That is why it needs its own test below.
        const JavaText issuer(env, issuerKeyLabel, "cIssuerKeyLabel");
        const JavaText serial(env, serialNumber, "cSerialNumber");
        const JavaText requestFile(env, certReqFileName, "cCertReqFileName");
        const JavaText certFile(env, certFileName, "cCertFileName");
        if (!texts.complete || !issuer || !serial || !requestFile || !certFile)
            return TRVKM_ERR_PARAMETER;
        unsigned char* request = nullptr;
        unsigned int length = 0;
        const int read = TRVKM_Base64DecodeFileToBuf(requestFile.get(), &request, &length);
        // Ownership is taken before the result is tested, so a buffer handed out together with an
        // error code is released too. This line must stay after the decoding call, because it
        // copies the pointer that the call sets.
        const std::unique_ptr<unsigned char, void (*)(void*)> held(request, TRVKM_Free);
        if (read != 0)
            return read;
        // The work uses the raw request pointer; held still owns the buffer and lives until after
        // onKeyDb returns.
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            // The serial number travels as the characters of its text and not as a number: "12"
            // goes on as the bytes of '1' and '2'. No length is passed with it.
            return TRVKM_IssueCert(h, request, length, issuer.get(), static_cast<TRVKM_X509CERT_VERSION>(version),
                                   reinterpret_cast<const unsigned char*>(serial.get()),
                                   static_cast<unsigned int>(numValidDays), certFile.get(),
                                   exactlyOne(saveAsBase64EncodedData), nullptr, nullptr);
        });
    });
}

// The certificate file is read before the database opens.
template <class Work>
jint withCertificateFile(JNIEnv* env, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel,
                         jstring certFileName, jboolean base64, Work work)
{
    // The last argument asks for a label only when Java gave one, so callers without a label can
    // share this helper. A null label is therefore no error here, and a native that needs one must
    // refuse null itself.
    const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, keyLabel != nullptr);
    const JavaText certFile(env, certFileName, "cCertFileName");
    if (!texts.complete || !certFile)
        return TRVKM_ERR_PARAMETER;
    const CertificateFile certificate(certFile.get(), base64 != 0);
    // The file's own error code goes back to Java unchanged, so a file problem can be told from a
    // parameter error.
    if (certificate.code() != 0)
        return certificate.code();
    // The certificate is a local of this function and is lent to the work by reference. The work
    // may use its bytes during the call but must not keep them.
    return onKeyDb(texts.file.get(), texts.password.get(),
                   [&](TRVKM_DB_HANDLE h) { return work(h, certificate, texts.label.get()); });
}

// Receiving needs no label, so null is passed for it and the work leaves its third parameter
// unnamed.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ReceiveCert(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring certFileName, jboolean base64,
    jboolean setAsDefault)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        return withCertificateFile(env, keyDbFileName, keyDbPwd, nullptr, certFileName, base64,
                                   [&](TRVKM_DB_HANDLE h, const CertificateFile& c, const char*) {
                                       return TRVKM_ReceiveCert(h, c.bytes(), c.length(), setAsDefault);
                                   });
    });
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1AddCaCert(JNIEnv* env, jobject self,
                                                                                  jstring keyDbFileName,
                                                                                  jstring keyDbPwd, jstring keyLabel,
                                                                                  jstring certFileName,
                                                                                  jboolean base64)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        // withCertificateFile would take a null label to mean that none is wanted and carry on.
        // This test keeps an unlabelled CA certificate from reaching TRVKM_StoreCACert.
        if (keyLabel == nullptr)
            return TRVKM_ERR_PARAMETER;
        return withCertificateFile(env, keyDbFileName, keyDbPwd, keyLabel, certFileName, base64,
                                   [&](TRVKM_DB_HANDLE h, const CertificateFile& c, const char* label) {
                                       return TRVKM_StoreCACert(h, c.bytes(), c.length(), label);
                                   });
    });
}

// The certificate goes to the named file and not back through Java, so the caller gets only the
// status code. The base64 flag is handed on as it came.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ExtractCert(JNIEnv* env, jobject self,
                                                                                    jstring keyDbFileName,
                                                                                    jstring keyDbPwd, jstring keyLabel,
                                                                                    jstring certFileName,
                                                                                    jboolean base64)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        const JavaText certFile(env, certFileName, "cCertFileName");
        if (!texts.complete || !certFile)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(),
                       [&](TRVKM_DB_HANDLE h) { return TRVKM_ExportCert(h, texts.label.get(), certFile.get(), base64); });
    });
}

// This makes the same library call as c_1CreateNewCertRequest does with newRequest false, so a
// change to one of them probably belongs in the other too.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ExtractCertReq(JNIEnv* env, jobject self,
                                                                                       jstring keyDbFileName,
                                                                                       jstring keyDbPwd,
                                                                                       jstring keyLabel,
                                                                                       jstring certReqFileName)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        const JavaText requestFile(env, certReqFileName, "cCertReqFileName");
        if (!texts.complete || !requestFile)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            return TRVKM_ReCreateCertReq(h, texts.label.get(), requestFile.get(), nullptr, nullptr);
        });
    });
}

// Bytes absent from their array go on as null: the library answers
// TRVKM_ERR_NULL_PARAMETER, which reads as false here.
JNIEXPORT jboolean JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1CheckCertAsRenewal(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jint length, jbyteArray certificate)
{
    return nativecall::run(env, self, jboolean(JNI_FALSE), [&]() -> jboolean {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        // False covers bad texts, a failing database or library call and a certificate that is no
        // renewal. Java cannot tell these apart from the answer.
        if (!texts.complete)
            return JNI_FALSE;
        const JavaBytes cert(env, certificate, length);
        debugCertificate("JNI_DEBUG......Check Duplicate CertData = %s\n", cert);
        TRVKM_BOOL renewal = 0;
        const int code = onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            return TRVKM_CheckCertAsRenewal(h, cert.get(), cert.length(), &renewal);
        });
        // The flag counts only when the call succeeded. Any value but 0 is taken as true here,
        // whereas the chain check below accepts only 1.
        return code == 0 && renewal != 0;
    });
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1RenewCert(JNIEnv* env, jobject self,
                                                                                  jstring keyDbFileName,
                                                                                  jstring keyDbPwd, jint length,
                                                                                  jbyteArray certificate)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        // The bytes are not tested for null here, so the library judges them and its code reaches
        // Java, unlike in the renewal check, which folds it into false.
        const JavaBytes cert(env, certificate, length);
        debugCertificate("JNI_DEBUG......Renew CertData = %s\n", cert);
        return onKeyDb(texts.file.get(), texts.password.get(),
                       [&](TRVKM_DB_HANDLE h) { return TRVKM_RenewCert(h, cert.get(), cert.length()); });
    });
}

// Works on a file alone: no database, no password. Every failure, from the name to the parsing,
// comes back as null without a code.
JNIEXPORT jobjectArray JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ExtractCertFromPKCS7Data(
    JNIEnv* env, jobject self, jstring certFileName, jboolean base64)
{
    return nativecall::run(env, self, jobjectArray(nullptr), [&]() -> jobjectArray {
        const JavaText certFile(env, certFileName, "cCertFileName");
        if (!certFile)
            return nullptr;
        const CertificateFile data(certFile.get(), base64 != 0);
        if (data.code() != 0)
            return nullptr;
        TRVKM_CertItemList* raw = nullptr;
        const int code = TRVKM_ExtractCertListFromPKCS7Data(data.bytes(), data.length(), &raw);
        // The list is owned before the code is tested, so a partial list left by a failed
        // extraction is freed as well. It also has to stay alive while GetJavaCertList reads it.
        const std::unique_ptr<TRVKM_CertItemList, CertItemListFree> list(raw);
        return code == 0 ? GetJavaCertList(env, list.get()) : nullptr;
    });
}

// The array comes before its length in this signature, the reverse of the renewal natives. The
// order must match the Java declaration.
JNIEXPORT jboolean JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ValidateCertificateChain(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jbyteArray chain, jint length)
{
    return nativecall::run(env, self, jboolean(JNI_FALSE), [&]() -> jboolean {
        jniDebug("JNI_DEBUG......c_ValidateCertificateChain......\n");
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        const JavaBytes certificates(env, chain, length);
        // Missing bytes end the call here, before the database is opened, instead of going on to
        // the library as they do in the renewal natives.
        if (!texts.complete || certificates.get() == nullptr)
            return JNI_FALSE;
        // The initial 0 matters: if the database work never runs, nothing else sets the flag and
        // the answer is false.
        TRVKM_BOOL valid = 0;
        onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            const int code = TRVKM_ValidateCertChain(h, certificates.get(), certificates.length(), &valid);
            // The code is written out here because Java receives only the boolean.
            jniDebug("JNI_DEBUG......c_ValidateCertificateChain() = %d\n", code);
            return code;
        });
        return valid == 1;
    });
}
