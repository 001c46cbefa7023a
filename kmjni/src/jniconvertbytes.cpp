// The converters of texts and byte strings: Java strings, BERObject, the
// PKCS #8 items, and copies of Java byte arrays.
#include "trvjni.h"

#include "javaclass.h"
#include "javalocalframe.h"
#include "jnidebug.h"

namespace {

// An object of a class whose constructor takes the bytes as a byte[].
// The class's reference goes to *type for the debug line; it is valid
// only while the caller's frame is.
jobject fromBytes(JNIEnv* env, const char* className, const unsigned char* bytes, unsigned int length, jclass* type)
{
    *type = nullptr;
    if (env == nullptr || bytes == nullptr || length == 0 || javaclass::pending(env))
        return nullptr;
    JavaLocalFrame frame(env, 4);
    if (!frame.pushed())
        return nullptr;
    const jclass found = javaclass::find(env, className);
    const jmethodID init = found != nullptr ? javaclass::constructor(env, found, "([B)V") : nullptr;
    const jbyteArray array = init != nullptr ? javaclass::bytes(env, bytes, length) : nullptr;
    const jobject made = array != nullptr ? javaclass::make(env, found, init, array) : nullptr;
    *type = found;
    return made != nullptr ? frame.keep(made) : nullptr;
}

}  // namespace

jstring GetJavaStringUTF(JNIEnv* env, const char* text)
{
    if (env == nullptr || text == nullptr || javaclass::pending(env))
        return nullptr;
    const jstring made = env->NewStringUTF(text);
    return javaclass::pending(env) ? nullptr : made;
}

jobject GetJavaBERObject(JNIEnv* env, const unsigned char* bytes, unsigned int length)
{
    jclass type;
    const jobject made = fromBytes(env, TRVJNI_PACKAGE "BERObject", bytes, length, &type);
    jniDebug("JNI_DEBUG......jBERObjectClass = %p\n", static_cast<void*>(type));
    return made;
}

jobject GetJavaEncryptedPrivateKeyInfoItem(JNIEnv* env, const TRVKM_EPKIItem* item)
{
    if (item == nullptr)
        return nullptr;
    jclass type;
    const jobject made = fromBytes(env, TRVJNI_PACKAGE "EncryptedPrivateKeyInfoItem", item->epkiBER,
                                   item->epkiBERLen, &type);
    jniDebug("JNI_DEBUG......jEncryptedPrivateKeyInfoItem = %p, retObj = %p\n", static_cast<void*>(type),
             static_cast<void*>(made));
    return made;
}

jobject GetJavaPrivateKeyInfoItem(JNIEnv* env, const TRVKM_PrivKeyInfoItem* item)
{
    if (item == nullptr)
        return nullptr;
    jclass type;
    const jobject made =
        fromBytes(env, TRVJNI_PACKAGE "PrivateKeyInfoItem", item->privKeyInfoBER, item->privKeyInfoBERLen, &type);
    jniDebug("JNI_DEBUG......jPrivateKeyInfoItem = %p, retObj = %p\n", static_cast<void*>(type),
             static_cast<void*>(made));
    return made;
}

// The bytes are copied with GetByteArrayRegion into a block of the
// bridge's, which it can wipe, never through the virtual machine's copy.
void JavaByteArrayToUChar(JNIEnv* env, jbyteArray array, jint expectedLength, unsigned char** copy)
{
    if (copy == nullptr)
        return;
    *copy = nullptr;
    if (env == nullptr || array == nullptr || expectedLength <= 0 || javaclass::pending(env))
        return;
    const jsize real = env->GetArrayLength(array);
    jniDebug("JNI_DEBUG......JavaByteArrayToUChar(): jByteLen %s jCertBERLen\n", real == expectedLength ? "==" : "!=");
    if (real != expectedLength)
        return;
    unsigned char* block = static_cast<unsigned char*>(TRVKM_Malloc(static_cast<unsigned int>(expectedLength)));
    if (block == nullptr)
        return;
    env->GetByteArrayRegion(array, 0, expectedLength, reinterpret_cast<jbyte*>(block));
    if (javaclass::pending(env)) {
        TRVKM_Free(block);
        return;
    }
    *copy = block;
}
