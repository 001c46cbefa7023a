// The converters of keys and key lists.
#include "trvjni.h"

#include "javaclass.h"
#include "javalocalframe.h"
#include "jnidebug.h"

namespace {

const char kKeyItem[] = TRVJNI_PACKAGE "KeyItem";
// In order: label, record ID, key size, encrypted key, certificate array, extra DER, and the
// trusted and default flags. It must match the make() call in GetJavaKeyItem argument by argument,
// as the variadic call checks nothing.
const char kKeyItemInit[] = "(Ljava/lang/String;SSL" TRVJNI_PACKAGE "EncryptedPrivateKeyInfoItem;[L" TRVJNI_PACKAGE
                            "CertificateItem;L" TRVJNI_PACKAGE "BERObject;ZZ)V";
// Shares the first four parameters with the other constructor, then takes a single request in
// place of the certificate array and has no flags.
const char kRequestKeyItemInit[] = "(Ljava/lang/String;SSL" TRVJNI_PACKAGE "EncryptedPrivateKeyInfoItem;L" TRVJNI_PACKAGE
                                   "CertificateRequestItem;L" TRVJNI_PACKAGE "BERObject;)V";

// The KeyItem class and the constructor of the given signature.
bool keyItemClass(JNIEnv* env, const char* signature, jclass& type, jmethodID& init)
{
    // Both outputs are written on every path: a class that is not found leaves type and init null,
    // and the result is false.
    type = javaclass::find(env, kKeyItem);
    jniDebug("JNI_DEBUG......jKeyItemClass = %p\n", static_cast<void*>(type));
    init = type != nullptr ? javaclass::constructor(env, type, signature) : nullptr;
    jniDebug("JNI_DEBUG......jKeyItemClass = %p, constructor=%p\n", static_cast<void*>(type),
             static_cast<void*>(init));
    return init != nullptr;
}

// Gives null unless the flag is set and the length is nonzero, so a record that claims extra DER
// of length 0 is treated like one without any.
jobject requestDer(JNIEnv* env, uint32_t present, const unsigned char* der, unsigned int length)
{
    return present != 0 && length != 0 ? GetJavaBERObject(env, der, length) : nullptr;
}

}  // namespace

jobject GetJavaKeyItem(JNIEnv* env, const TRVKM_KeyItem* item)
{
    if (env == nullptr || item == nullptr || javaclass::pending(env))
        return nullptr;
    JavaLocalFrame frame(env, 16);
    jclass type;
    jmethodID init;
    // If the frame fails, keyItemClass() is skipped and type and init stay unset; the return comes
    // before either is read.
    if (!frame.pushed() || !keyItemClass(env, kKeyItemInit, type, init))
        return nullptr;
    // The four conversions run without checks between them because each converter returns null at
    // once while an exception is pending. If the label raises, the other three do nothing and the
    // single check below ends the method. A part that is null without an exception is passed on as
    // null.
    const jstring label = GetJavaStringUTF(env, item->keyLabel);
    const jobject key = item->isPrivateKeyPresent != 0 ? GetJavaEncryptedPrivateKeyInfoItem(env, item->epkiItem)
                                                       : nullptr;
    const jobjectArray chain = item->isCertPresent != 0 ? GetJavaCertList(env, item->certItemList) : nullptr;
    const jobject der = requestDer(env, item->isExtraBERPresent, item->extraBER, item->extraBERLen);
    if (javaclass::pending(env))
        return nullptr;
    // Comparing the flags with 0 before the cast matters because jboolean has 8 bits: a flag of
    // 256 cast directly would become 0, but here it gives 1.
    const jobject made = javaclass::make(env, type, init, label, static_cast<jshort>(item->recordID),
                                         static_cast<jshort>(item->keySize), key, chain, der,
                                         static_cast<jboolean>(item->isTrusted != 0),
                                         static_cast<jboolean>(item->isDefault != 0));
    return made != nullptr ? frame.keep(made) : nullptr;
}

jobject GetJavaReqKeyItem(JNIEnv* env, const TRVKM_ReqKeyItem* item)
{
    if (env == nullptr || item == nullptr || javaclass::pending(env))
        return nullptr;
    JavaLocalFrame frame(env, 16);
    jclass type;
    jmethodID init;
    if (!frame.pushed() || !keyItemClass(env, kRequestKeyItemInit, type, init))
        return nullptr;
    const jstring label = GetJavaStringUTF(env, item->keyLabel);
    // Key and request have no presence flag tested here; a null pointer in the record simply gives
    // a null argument. As in GetJavaKeyItem(), one exception check after the last conversion
    // covers them all.
    const jobject key = GetJavaEncryptedPrivateKeyInfoItem(env, item->epkiItem);
    const jobject request = GetJavaCertReqItem(env, item->certReqItem);
    const jobject der = requestDer(env, item->isExtraBERPresent, item->extraBER, item->extraBERLen);
    if (javaclass::pending(env))
        return nullptr;
    const jobject made = javaclass::make(env, type, init, label, static_cast<jshort>(item->recordID),
                                         static_cast<jshort>(item->keySize), key, request, der);
    return made != nullptr ? frame.keep(made) : nullptr;
}

jobjectArray GetJavaKeyItemArray(JNIEnv* env, const TRVKM_KeyItemList* list)
{
    if (env == nullptr || list == nullptr || javaclass::pending(env))
        return nullptr;
    jsize count = 0;
    // Counts every node, also one without a key, unlike GetJavaCertList(), which stops at the
    // first empty one. GetJavaKeyItem() answers null for an empty node, so three nodes with the
    // second empty give an array of 3 whose middle element is null.
    for (const TRVKM_KeyItemList* node = list; node != nullptr; node = node->next)
        ++count;
    jniDebug("JNI_DEBUG......cKeyItemList count is = %d\n", static_cast<int>(count));
    // Covers the class, the array and the single element alive during the fill; each key's own
    // references live in the frame of GetJavaKeyItem().
    JavaLocalFrame frame(env, 4);
    const jclass type = frame.pushed() ? javaclass::find(env, kKeyItem) : nullptr;
    const jobjectArray array = type != nullptr ? env->NewObjectArray(count, type, nullptr) : nullptr;
    if (array == nullptr || javaclass::pending(env))
        return nullptr;
    const auto convert = [](JNIEnv* e, const TRVKM_KeyItemList* node) { return GetJavaKeyItem(e, node->keyItem); };
    // An exception in any key discards the array, and the frame's destructor releases what was
    // made so far.
    if (!javaclass::fillArray(env, array, list, count, convert))
        return nullptr;
    return frame.keep(array);
}
