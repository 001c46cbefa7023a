// The converters of certificates, certificate lists and requests.
#include "trvjni.h"

#include "javaclass.h"
#include "javalocalframe.h"
#include "jnidebug.h"

#include <cstdint>

namespace {

const char kCertificateItem[] = TRVJNI_PACKAGE "CertificateItem";
// The parameters in order are version, key size, serial number, issuer, subject, the two times,
// public key, extensions, signature, algorithm, its OID and name, the to-be-signed part and the
// whole DER. NewObject takes them as variadic arguments, so the compiler checks neither their
// order nor their types: a change here needs the same change in the make() call of full().
const char kCertificateItemInit[] =
    "(SSLjava/lang/String;L" TRVJNI_PACKAGE "DNItem;L" TRVJNI_PACKAGE "DNItem;JJL" TRVJNI_PACKAGE
    "BERObject;L" TRVJNI_PACKAGE "BERObject;[BL" TRVJNI_PACKAGE "BERObject;Ljava/lang/String;Ljava/lang/String;[B[B)V";
const char kCertificateRequestItem[] = TRVJNI_PACKAGE "CertificateRequestItem";
// Ends in two byte arrays, the whole request first and its inner info second. Swapping them in the
// make() call of GetJavaCertReqItem would still fit this signature, so nothing would report it.
const char kCertificateRequestItemInit[] =
    "(SL" TRVJNI_PACKAGE "DNItem;L" TRVJNI_PACKAGE "BERObject;L" TRVJNI_PACKAGE "BERObject;[BL" TRVJNI_PACKAGE
    "BERObject;Ljava/lang/String;Ljava/lang/String;[B[B)V";

// A certificate given only as DER.
jobject derOnly(JNIEnv* env, jclass type, const TRVKM_CertItem& item)
{
    jniDebug("JNI_DEBUG......to construct a cert");
    const jmethodID init = javaclass::constructor(env, type, "([B)V");
    // Each step runs only if the one before gave a result, so a failed constructor lookup is never
    // followed by another JNI call while its exception is pending.
    const jbyteArray der = init != nullptr ? javaclass::bytes(env, item.certBER, item.certBERLen) : nullptr;
    return der != nullptr ? javaclass::make(env, type, init, der) : nullptr;
}

// The to-be-signed part of the certificate's DER.
jbyteArray unsignedPart(JNIEnv* env, const TRVKM_CertItem& item)
{
    unsigned char* tbs = nullptr;
    unsigned int length = 0;
    // A nonzero status gives null without a Java exception, and full() then gives up on the whole
    // certificate.
    if (TRVKM_GetUnsignedCertFromCert(item.certBER, item.certBERLen, &tbs, &length) != 0)
        return nullptr;
    const jbyteArray array = javaclass::bytes(env, tbs, length);
    // The block is released before the result is looked at, so it is freed also when the Java
    // array could not be made.
    TRVKM_Free(tbs);
    return array;
}

// Converts the parts one after another, each guarded by an earlier result or by a check for a
// pending exception. Serial number, public key, signature, algorithm, to-be-signed part and DER
// are required: without one of them the chain runs through to a null der and the method returns
// null. Issuer, subject, OID and algorithm name may be null as long as nothing was raised.
jobject full(JNIEnv* env, jclass type, const TRVKM_CertItem& item)
{
    const jmethodID init = javaclass::constructor(env, type, kCertificateItemInit);
    jniDebug("JNI_DEBUG......constructorMID %p\n", static_cast<void*>(init));
    if (init == nullptr)
        return nullptr;
    const jstring serial = GetJavaStringUTF(env, item.serialNumber);
    const jobject issuer = serial != nullptr ? GetJavaDNItem(env, item.issuer) : nullptr;
    // Tests for an exception and not for a null issuer, because a record without an issuer is
    // still converted.
    const jobject subject = !javaclass::pending(env) ? GetJavaDNItem(env, item.subject) : nullptr;
    const jobject key = !javaclass::pending(env)
                            ? GetJavaBERObject(env, item.subjectPublicKeyInfoBER, item.subjectPublicKeyInfoBERLen)
                            : nullptr;
    const jbyteArray signature =
        key != nullptr && item.signature != nullptr ? javaclass::bytes(env, item.signature, item.signatureLen) : nullptr;
    const jobject algorithm = signature != nullptr ? GetJavaBERObject(env, item.signatureAlgorithmBER,
                                                                      item.signatureAlgorithmBERLen)
                                                   : nullptr;
    const jstring oid = algorithm != nullptr ? GetJavaStringUTF(env, item.signatureAlgorithmOID) : nullptr;
    const jstring name = !javaclass::pending(env) ? GetJavaStringUTF(env, item.signatureAlgorithmName) : nullptr;
    // Depends on algorithm and not on oid or name, which may be null; the exception check stops
    // the chain if making either string raised.
    const jbyteArray tbs = algorithm != nullptr && !javaclass::pending(env) ? unsignedPart(env, item) : nullptr;
    const jbyteArray der = tbs != nullptr ? javaclass::bytes(env, item.certBER, item.certBERLen) : nullptr;
    if (der == nullptr)
        return nullptr;
    // Record times are signed 32-bit seconds; Java gets them unsigned.
    const jlong effect = static_cast<jlong>(static_cast<uint32_t>(item.effectTime));
    // The step through uint32_t keeps the widening from copying the sign bit: a stored -2147483648
    // becomes 2147483648, one second past the signed 32-bit range, where a direct cast would give
    // a negative time.
    const jlong expire = static_cast<jlong>(static_cast<uint32_t>(item.expireTime));
    jniDebug("JNI_DEBUG......jCertificateItemClass effectTime = %lld\n", static_cast<long long>(effect));
    return javaclass::make(env, type, init, static_cast<jshort>(item.version), static_cast<jshort>(item.keySize),
                           serial, issuer, subject, effect, expire, key, GetJavaCertExtensions(env, item.extensions),
                           signature, algorithm, oid, name, tbs, der);
}

}  // namespace

jobject GetJavaCertExtItem(JNIEnv*, const TRVKM_CertExtItem*)
{
    return nullptr;
}

jobject GetJavaCertExtensions(JNIEnv*, const TRVKM_CertExtensions*)
{
    return nullptr;
}

// Makes a CertificateItem by one of two constructors: a record without a serial number goes by its
// DER alone, any other gets every field passed. The result is null, without an exception, when a
// required part is absent, so callers have to tell that case from a raised one with pending().
jobject GetJavaCertItem(JNIEnv* env, const TRVKM_CertItem* item)
{
    if (env == nullptr || item == nullptr || javaclass::pending(env))
        return nullptr;
    // Room for the references that full() holds at once, about a dozen with the class and the
    // result. The converters it calls open frames of their own and leave just their results here.
    JavaLocalFrame frame(env, 32);
    const jclass type = frame.pushed() ? javaclass::find(env, kCertificateItem) : nullptr;
    if (type == nullptr)
        return nullptr;
    // The constructor is chosen for each record.
    const jobject made = item->serialNumber == nullptr ? derOnly(env, type, *item) : full(env, type, *item);
    // Printed before keep(), which pops the frame and with it ends the reference in type.
    jniDebug("JNI_DEBUG......exit(): produced jCertificateItem = %p\n", static_cast<void*>(made));
    jniDebug("JNI_DEBUG......exit(): jCertificateItemClass = %p\n", static_cast<void*>(type));
    return made != nullptr ? frame.keep(made) : nullptr;
}

// Makes a CertificateRequestItem from the outer request and the info record inside it. The public
// key, the signature, its algorithm and both DER forms are required; subject, attributes, OID and
// algorithm name may be null. The debug lines between the steps show how far a failed conversion
// got.
jobject GetJavaCertReqItem(JNIEnv* env, const TRVKM_CertReqItem* item)
{
    if (env == nullptr || item == nullptr || item->certReqInfo == nullptr || javaclass::pending(env))
        return nullptr;
    // Bound only after the check above has shown that certReqInfo is not null.
    const TRVKM_CertReqInfoItem& info = *item->certReqInfo;
    JavaLocalFrame frame(env, 32);
    const jclass type = frame.pushed() ? javaclass::find(env, kCertificateRequestItem) : nullptr;
    const jmethodID init = type != nullptr ? javaclass::constructor(env, type, kCertificateRequestItemInit) : nullptr;
    // Both DER pointers are tested up front because javaclass::bytes() accepts a null pointer with
    // length 0 and would give an empty array for it.
    if (init == nullptr || item->certReqBER == nullptr || info.certReqInfoBER == nullptr)
        return nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced certReqItem->certReqInfoItem->keySize = 0x%x\n",
             static_cast<unsigned int>(info.keySize));
    const jobject subject = GetJavaDNItem(env, info.subject);
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jSubjectName = %p\n", static_cast<void*>(subject));
    const jobject key = !javaclass::pending(env)
                            ? GetJavaBERObject(env, info.subjectPublicKeyInfoBER, info.subjectPublicKeyInfoBERLen)
                            : nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jSPKI = %p\n", static_cast<void*>(key));
    // Null for a request without attributes, which is allowed. The signature below therefore tests
    // key again and asks for a pending exception, and does not test attributes.
    const jobject attributes = key != nullptr ? GetJavaBERObject(env, info.attributesBER, info.attributesBERLen)
                                              : nullptr;
    const jbyteArray signature = key != nullptr && item->signature != nullptr && !javaclass::pending(env)
                                     ? javaclass::bytes(env, item->signature, item->signatureLen)
                                     : nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jSig = %p\n", static_cast<void*>(signature));
    const jobject algorithm = signature != nullptr ? GetJavaBERObject(env, item->signatureAlgorithmBER,
                                                                      item->signatureAlgorithmBERLen)
                                                   : nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jSigAlgId = %p\n", static_cast<void*>(algorithm));
    const jstring oid = algorithm != nullptr ? GetJavaStringUTF(env, item->signatureAlgorithmOID) : nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jSigAlgIdOID = %p\n", static_cast<void*>(oid));
    const jstring name = !javaclass::pending(env) ? GetJavaStringUTF(env, item->signatureAlgorithmName) : nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jsigAlgIdOIDName = %p\n", static_cast<void*>(name));
    // Goes by algorithm, since oid and name may both be null here; an exception from making either
    // of them ends the chain.
    const jbyteArray der = algorithm != nullptr && !javaclass::pending(env)
                               ? javaclass::bytes(env, item->certReqBER, item->certReqBERLen)
                               : nullptr;
    jniDebug("JNI_DEBUG......getJavaCertReqItem(): produced jBerData = %p\n", static_cast<void*>(der));
    const jbyteArray infoDer = der != nullptr ? javaclass::bytes(env, info.certReqInfoBER, info.certReqInfoBERLen)
                                              : nullptr;
    if (infoDer == nullptr)
        return nullptr;
    const jobject made = javaclass::make(env, type, init, static_cast<jshort>(info.keySize), subject, key,
                                         attributes, signature, algorithm, oid, name, der, infoDer);
    jniDebug("JNI_DEBUG......jCertReqItemClass = %p, retObj = %p\n", static_cast<void*>(type),
             static_cast<void*>(made));
    return made != nullptr ? frame.keep(made) : nullptr;
}

// Gives an array with one element for each counted node. An empty first node gives an array of
// length 0, while a null list gives null.
jobjectArray GetJavaCertList(JNIEnv* env, const TRVKM_CertItemList* list)
{
    if (env == nullptr || list == nullptr || javaclass::pending(env))
        return nullptr;
    jsize count = 0;
    // Counting stops at the first node without a certificate, and fillArray() then visits just
    // that many nodes: with certificates in nodes one, two and four but none in three, count is 2
    // and the fourth is left out.
    for (const TRVKM_CertItemList* node = list; node != nullptr && node->certItem != nullptr; node = node->next)
        ++count;
    jniDebug("JNI_DEBUG......certCnt = %d\n", static_cast<int>(count));
    // Four are enough for a list of any length: the class, the array and the one element that
    // fillArray() holds at a time.
    JavaLocalFrame frame(env, 4);
    const jclass type = frame.pushed() ? javaclass::find(env, kCertificateItem) : nullptr;
    jniDebug("JNI_DEBUG......jCertificateItemClass = %p\n", static_cast<void*>(type));
    if (type == nullptr)
        return nullptr;
    const jobjectArray array = env->NewObjectArray(count, type, nullptr);
    if (javaclass::pending(env) || array == nullptr)
        return nullptr;
    const auto convert = [](JNIEnv* e, const TRVKM_CertItemList* node) { return GetJavaCertItem(e, node->certItem); };
    // An exception drops the whole array. A certificate that converts to null without one, such as
    // a record with a serial number but no signature, leaves a null element and the rest still
    // follow.
    if (!javaclass::fillArray(env, array, list, count, convert))
        return nullptr;
    jniDebug("JNI_DEBUG......retArray = %p\n", static_cast<void*>(array));
    return frame.keep(array);
}
