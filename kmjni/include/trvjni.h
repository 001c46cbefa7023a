/*
 * libtrvjni.so: the natives of the Java key-management classes of
 * com.nqv.trv.certdesk.basic (KMSystem, CMSKeyDatabaseException,
 * CMSKeyDatabase) and the converters between key-management records and
 * Java objects, exported for other native code.
 *
 * Converters return local references of the calling native, or null: for a
 * null record, a Java class, constructor or method that is not found, or an
 * object or array that cannot be made.  A Java exception raised meanwhile
 * stays pending for the Java caller, and no JNI call is made after it.
 * Lists are converted inside local frames, so any length stays within the
 * local references a native is given.
 */
#ifndef TRVJNI_H
#define TRVJNI_H

#include "trvkmrecords.h"

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRVJNI_EXPORT __attribute__((visibility("default")))

/* Non-null (the variable's value) while CRDESK_JNI_DEBUG was set at the last
 * KMSystem.c_TRVKMInit; then the natives and converters write lines that
 * begin "JNI_DEBUG......" to the standard error stream.  No line shows a
 * password. */
TRVJNI_EXPORT extern const char* debugMsgEnvExist;

TRVJNI_EXPORT jstring GetJavaStringUTF(JNIEnv* env, const char* text);
/* A BERObject holding a copy of the bytes; null for no bytes. */
TRVJNI_EXPORT jobject GetJavaBERObject(JNIEnv* env, const unsigned char* bytes, unsigned int length);
/* *copy: a TRVKM_Malloc copy of the array, which the caller wipes and
 * frees, when the array holds exactly expectedLength (> 0) bytes; else
 * null. */
TRVJNI_EXPORT void JavaByteArrayToUChar(JNIEnv* env, jbyteArray array, jint expectedLength, unsigned char** copy);
/* *item: a new record of the DNItem's seven fields (free with
 * TRVKM_FreeDNItem), or null. */
TRVJNI_EXPORT void JavaDNItem2CDN(JNIEnv* env, jobject dnItem, TRVKM_DNItem** item);
TRVJNI_EXPORT jobject GetJavaDNItem(JNIEnv* env, const TRVKM_DNItem* item);
/* Extensions are not handed to Java: always null. */
TRVJNI_EXPORT jobject GetJavaCertExtItem(JNIEnv* env, const TRVKM_CertExtItem* item);
TRVJNI_EXPORT jobject GetJavaCertExtensions(JNIEnv* env, const TRVKM_CertExtensions* item);
TRVJNI_EXPORT jobject GetJavaCertItem(JNIEnv* env, const TRVKM_CertItem* item);
TRVJNI_EXPORT jobject GetJavaCertReqItem(JNIEnv* env, const TRVKM_CertReqItem* item);
TRVJNI_EXPORT jobjectArray GetJavaCertList(JNIEnv* env, const TRVKM_CertItemList* list);
TRVJNI_EXPORT jobject GetJavaEncryptedPrivateKeyInfoItem(JNIEnv* env, const TRVKM_EPKIItem* item);
TRVJNI_EXPORT jobject GetJavaPrivateKeyInfoItem(JNIEnv* env, const TRVKM_PrivKeyInfoItem* item);
TRVJNI_EXPORT jobject GetJavaKeyItem(JNIEnv* env, const TRVKM_KeyItem* item);
TRVJNI_EXPORT jobject GetJavaReqKeyItem(JNIEnv* env, const TRVKM_ReqKeyItem* item);
TRVJNI_EXPORT jobjectArray GetJavaKeyItemArray(JNIEnv* env, const TRVKM_KeyItemList* list);

#ifdef __cplusplus
}
#endif

#endif
