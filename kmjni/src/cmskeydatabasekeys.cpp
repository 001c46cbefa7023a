// The CMSKeyDatabase natives of keys: reading them as Java objects, private
// keys in and out of their encryption, insertion, deletion, trust, the
// default key and the PKCS #12 exchange.
#include "com_nqv_trv_certdesk_basic_CMSKeyDatabase.h"

#include "javabytes.h"
#include "javatext.h"
#include "jnidebug.h"
#include "keydbsession.h"
#include "keydbtexts.h"
#include "nativecall.h"
#include "trvjni.h"

#include <memory>

namespace {

// The release function is a template argument, so the deleter holds no state and needs no pointer
// stored in each unique_ptr. It must have exactly the form void (*)(T*); one with another
// signature does not fit and needs a deleter of its own.
template <class T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* item) const { Free(item); }
};
// Each alias ties a library type to its own release function. Building the alias from the raw
// pointer right after the library call is the pattern of the natives below, so that no return path
// has to free anything by hand.
typedef std::unique_ptr<TRVKM_KeyItem, Freeing<TRVKM_KeyItem, TRVKM_FreeKeyItem> > KeyItem;
typedef std::unique_ptr<TRVKM_ReqKeyItem, Freeing<TRVKM_ReqKeyItem, TRVKM_FreeReqKeyItem> > ReqKeyItem;
typedef std::unique_ptr<TRVKM_KeyItemList, Freeing<TRVKM_KeyItemList, TRVKM_FreeKeyItemList> > KeyItemList;
typedef std::unique_ptr<TRVKM_EPKIItem, Freeing<TRVKM_EPKIItem, TRVKM_FreeEPKIItem> > EPKIItem;
typedef std::unique_ptr<TRVKM_PrivKeyInfoItem, Freeing<TRVKM_PrivKeyInfoItem, TRVKM_FreePrivKeyInfoItem> >
    PrivKeyInfoItem;
typedef std::unique_ptr<TRVKM_LabelList, Freeing<TRVKM_LabelList, TRVKM_FreeLabelList> > LabelList;

// Only compares the pointer and never reads through it, so it may be called with the raw pointer
// after a unique_ptr has taken ownership.
const char* found(const void* item)
{
    return item != nullptr ? "NON-NULL" : "NULL";
}

// Nodes come from the library's allocator because TRVKM_FreeLabelList releases them. Running out
// of memory throws instead of returning null, so callers can use the node without a test.
TRVKM_LabelList* newLabelNode()
{
    // The zeroed memory is needed: a null next ends the list at the newest node, and a null
    // keyLabel lets a half-built list be freed.
    void* node = TRVKM_Calloc(1, sizeof(TRVKM_LabelList));
    if (node == nullptr)
        throw std::bad_alloc();
    return static_cast<TRVKM_LabelList*>(node);
}

// The element's text copied into the node; false for a null element.
bool copyLabel(JNIEnv* env, jobjectArray labels, jsize index, TRVKM_LabelList& node)
{
    // The array hands out a new local reference with each call, which is given back at the end of
    // this function.
    const jstring element = static_cast<jstring>(env->GetObjectArrayElement(labels, index));
    // An exception left by the array access must be noticed before further JNI calls are made. A
    // null element has no reference to delete, so returning at once loses nothing.
    if (javaclass::pending(env) || element == nullptr)
        return false;
    // The result is kept outside the block so that text can end its life before the reference it
    // was made from is deleted.
    bool copied;
    {
        const JavaText text(env, element, "exportLabel");
        // The node needs its own copy because text is gone at the end of the block. A failed
        // conversion and a failed copy both give false, and in both cases keyLabel is still null.
        copied = text && (node.keyLabel = TRVKM_Strdup(text.get())) != nullptr;
    }
    // Giving the reference back on each call keeps a long label array from filling the local
    // reference table during one native call.
    env->DeleteLocalRef(element);
    return copied;
}

// One node for each text of the array, in array order; an empty array
// gives one node without a label.
bool labelListOf(JNIEnv* env, jobjectArray labels, LabelList& list)
{
    // JNI does not allow a null array here, so the caller has to rule that out first.
    const jsize count = env->GetArrayLength(labels);
    if (javaclass::pending(env))
        return false;
    // The head is made before the loop, which is why an empty array still yields one node. The
    // list is built in a local owner, so a failure at any element frees the nodes made so far.
    LabelList built(newLabelNode());
    TRVKM_LabelList* node = built.get();
    for (jsize i = 0; i < count; ++i) {
        // The first label goes into the head, so only later ones need a new node. The assignment
        // runs from right to left: the new node is linked in first and then becomes the current
        // one. For "a", "b", "c" the head takes "a", two nodes are added, and the list ends at "c"
        // with a null next.
        if (i > 0)
            node = node->next = newLabelNode();
        if (!copyLabel(env, labels, i, *node))
            return false;
    }
    // The caller's list changes only on success; after a false return it is as it was.
    list = std::move(built);
    return true;
}

}  // namespace

// The request flag picks the kind of lookup and with it the kind of Java object: one built by
// GetJavaReqKeyItem or one built by GetJavaKeyItem. The Java side must cast according to the flag
// it passed.
JNIEXPORT jobject JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1GetKeyItemByLabel(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel, jboolean request)
{
    return nativecall::run(env, self, jobject(nullptr), [&]() -> jobject {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        if (!texts.complete)
            return nullptr;
        // The codes of the database and the lookup are not passed on, so this stays null whenever
        // no item was found or something failed.
        jobject result = nullptr;
        onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE handle) {
            if (request) {
                TRVKM_ReqKeyItem* raw = nullptr;
                const int code = TRVKM_GetReqKeyItemByLabel(handle, texts.label.get(), &raw);
                // Owned before the code is tested, so an item returned along with an error is
                // freed too.
                const ReqKeyItem item(raw);
                jniDebug("JNI_DEBUG......KM_GetReqKeyItem gets %s\n", found(raw));
                if (code == 0 && item) {
                    jniDebug("JNI_DEBUG......cReqKeyItem->keySize = %d\n", static_cast<int>(item->keySize));
                    // The Java object is built inside the work, while the native item is still
                    // alive; the item is freed when the lambda returns.
                    result = GetJavaReqKeyItem(env, item.get());
                }
                return code;
            }
            TRVKM_KeyItem* raw = nullptr;
            const int code = TRVKM_GetKeyItemByLabel(handle, texts.label.get(), &raw);
            const KeyItem item(raw);
            jniDebug("JNI_DEBUG......KM_GetKeyItem gets %s\n", found(raw));
            if (code == 0 && item) {
                jniDebug("JNI_DEBUG......cKeyItem->keySize = %d\n", static_cast<int>(item->keySize));
                result = GetJavaKeyItem(env, item.get());
            }
            return code;
        });
        return result;
    });
}

// The key items the query gives, as a Java array.
template <class Query>
jobjectArray keyItems(JNIEnv* env, const KeyDbTexts& texts, const char* debugName, Query query)
{
    // The query supplies only the library call; opening the database, owning the list and building
    // the array happen here for each caller. The result is null, not an empty array, when the
    // query fails or gives no list.
    jobjectArray result = nullptr;
    onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE handle) {
        TRVKM_KeyItemList* raw = nullptr;
        const int code = query(handle, &raw);
        // The query writes a raw list and gives up all claim to it. From here on the list is freed
        // when the lambda ends, so the Java array has to be made before that.
        const KeyItemList list(raw);
        jniDebug("JNI_DEBUG......%s gets %s\n", debugName, found(raw));
        if (code == 0 && list)
            result = GetJavaKeyItemArray(env, list.get());
        return code;
    });
    return result;
}

JNIEXPORT jobjectArray JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1GetKeyItemListByLabel(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel)
{
    return nativecall::run(env, self, jobjectArray(nullptr), [&]() -> jobjectArray {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        if (!texts.complete)
            return nullptr;
        // The name passed here serves only the debug line. The query captures the texts by
        // reference, which is sound because keyItems finishes before they go out of scope.
        return keyItems(env, texts, "TRVKM_GetKeyItemListByLabel", [&](TRVKM_DB_HANDLE h, TRVKM_KeyItemList** out) {
            return TRVKM_GetKeyItemListByLabel(h, texts.label.get(), out);
        });
    });
}

// Needs no label, since the database itself knows which key is the default. Null means that the
// call failed or gave no item, without saying which.
JNIEXPORT jobject JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1GetDefaultKeyItem(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jstring keyDbFileName,
                                                                                             jstring keyDbPwd)
{
    return nativecall::run(env, self, jobject(nullptr), [&]() -> jobject {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        if (!texts.complete)
            return nullptr;
        jobject result = nullptr;
        onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE handle) {
            TRVKM_KeyItem* raw = nullptr;
            const int code = TRVKM_GetDefaultKeyItem(handle, &raw);
            const KeyItem item(raw);
            jniDebug("JNI_DEBUG......TRVKM_GetDefaultKeyItem gets %s\n", found(raw));
            if (code == 0 && item)
                result = GetJavaKeyItem(env, item.get());
            return code;
        });
        return result;
    });
}

JNIEXPORT jobjectArray JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1GetKeyItemsByPublicKey(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jint length, jbyteArray publicKey)
{
    return nativecall::run(env, self, jobjectArray(nullptr), [&]() -> jobjectArray {
        // A length of zero or less is refused before any text or byte is converted, so the library
        // never sees an empty key.
        if (length <= 0)
            return nullptr;
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        const JavaBytes key(env, publicKey, length);
        // The bytes are tested together with the texts, so a null array or a failed copy also ends
        // the call before the database is opened.
        if (!texts.complete || key.get() == nullptr)
            return nullptr;
        return keyItems(env, texts, "TRVKM_GetKeyItemsByPublicKey", [&](TRVKM_DB_HANDLE h, TRVKM_KeyItemList** out) {
            // The length goes before the bytes in this library call, the other way round from the
            // certificate calls such as TRVKM_ReceiveCert.
            return TRVKM_GetKeyItemsByPublicKey(h, key.length(), key.get(), out);
        });
    });
}

JNIEXPORT jboolean JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1IsPrivateKeyPresent(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel)
{
    return nativecall::run(env, self, jboolean(JNI_FALSE), [&]() -> jboolean {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        if (!texts.complete)
            return JNI_FALSE;
        TRVKM_BOOL present = 0;
        const int code = onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            return TRVKM_IsPrivateKeyPresent(h, texts.label.get(), &present);
        });
        // Both parts are needed: the code says that the question was answered, the flag says how.
        // A failed lookup therefore reads the same as a key without its private part.
        return code == 0 && present == 1;
    });
}

// Works on the bytes and the password alone; no key database is opened and nothing is stored. The
// caller gets the encrypted form as a Java object, or null on failure.
JNIEXPORT jobject JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1EncryptPrivateKey(
    JNIEnv* env, jobject self, jint length, jbyteArray privateKeyInfo, jstring password)
{
    return nativecall::run(env, self, jobject(nullptr), [&]() -> jobject {
        const JavaSecret secret(env, password);
        const JavaBytes key(env, privateKeyInfo, length);
        if (!secret || key.get() == nullptr)
            return nullptr;
        TRVKM_EPKIItem* raw = nullptr;
        const int code = TRVKM_GetEPKIItemFromPrivateKey(key.get(), key.length(), secret.get(), &raw);
        // Takes ownership before the code is looked at, and keeps the item alive while the Java
        // object is made from it.
        const EPKIItem item(raw);
        jniDebug("JNI_DEBUG......TRVKM_GetEPKIItemFromPrivateKey returns %d\n", code);
        return code == 0 ? GetJavaEncryptedPrivateKeyInfoItem(env, item.get()) : nullptr;
    });
}

// An array whose real length differs from the length given makes no copy:
// nothing is decrypted then.
JNIEXPORT jobject JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1DecryptPrivateKey(
    JNIEnv* env, jobject self, jint length, jbyteArray encryptedPrivateKeyInfo, jstring password)
{
    return nativecall::run(env, self, jobject(nullptr), [&]() -> jobject {
        if (length <= 0)
            return nullptr;
        const JavaSecret secret(env, password);
        // Not const, unlike the byte copies in the other natives, because its buffer is released
        // to the item further down.
        JavaBytes encrypted(env, encryptedPrivateKeyInfo, length);
        if (!secret || encrypted.get() == nullptr)
            return nullptr;
        TRVKM_EPKIItem* fresh = static_cast<TRVKM_EPKIItem*>(TRVKM_Malloc(sizeof(TRVKM_EPKIItem)));
        // The function takes the address of the pointer, so the owner is made from fresh only
        // after this call and the null test looks at the final pointer.
        TRVKM_InitEPKIItem(&fresh);
        const EPKIItem item(fresh);
        if (!item)
            return nullptr;
        // The length is read while encrypted still holds its buffer; keep this line ahead of the
        // release.
        item->epkiBERLen = encrypted.length();
        // The item takes over the buffer here and its deleter is in charge from now on. Using
        // get() instead would leave two owners for the same memory.
        item->epkiBER = encrypted.release();
        TRVKM_PrivKeyInfoItem* raw = nullptr;
        const int code = TRVKM_GetPrivKeyInfoItemFromEPKIItem(item.get(), secret.get(), &raw);
        const PrivKeyInfoItem key(raw);
        jniDebug("JNI_DEBUG......TRVKM_GetPrivKeyInfoItemFromEPKIItem returns %d\n", code);
        // Java gets the decrypted key information as an object made before key is freed at the end
        // of the lambda. A wrong result code gives null, and the code itself shows only in the
        // debug line.
        return code == 0 ? GetJavaPrivateKeyInfoItem(env, key.get()) : nullptr;
    });
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1DeleteKeyByLabel(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel, jboolean request)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            // With the flag set, the pair belonging to a request is deleted; otherwise the key
            // stored under the label is. The same label can thus mean different entries, depending
            // on the flag.
            return request ? TRVKM_DeleteRequestKeyPair(h, texts.label.get()) : TRVKM_DeleteKey(h, texts.label.get());
        });
    });
}

// Bytes absent from their array go on as null with their length: the
// library answers TRVKM_ERR_NULL_PARAMETER.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1InsertKey(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel, jint certLength,
    jbyteArray certificate, jint epkiLength, jbyteArray encryptedPrivateKeyInfo, jboolean isTrusted,
    jboolean isDefault)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        const JavaBytes cert(env, certificate, certLength);
        const JavaBytes key(env, encryptedPrivateKeyInfo, epkiLength);
        // Only the texts are tested, because judging missing bytes is left to the library.
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            // Each length stands before its bytes, and the certificate's pair before the key's.
            // Swapped pairs would still compile, since both have the same types.
            return TRVKM_InsertKey(h, texts.label.get(), cert.length(), cert.get(), key.length(), key.get(), isTrusted,
                                   isDefault);
        });
    });
}

// The counterpart of c_1InsertKey for a key whose certificate is still only requested: it takes
// the request's bytes in place of the certificate's and has no trust or default flag.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1InsertReqKey(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring keyLabel, jint reqLength,
    jbyteArray certificationRequest, jint epkiLength, jbyteArray encryptedPrivateKeyInfo)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        const JavaBytes request(env, certificationRequest, reqLength);
        const JavaBytes key(env, encryptedPrivateKeyInfo, epkiLength);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            return TRVKM_InsertReqKey(h, texts.label.get(), request.length(), request.get(), key.length(), key.get());
        });
    });
}

// The label alone picks the key, and the library's code tells Java whether the change was made.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1SetDefaultKey(JNIEnv* env, jobject self,
                                                                                      jstring keyDbFileName,
                                                                                      jstring keyDbPwd,
                                                                                      jstring keyLabel)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(),
                       [&](TRVKM_DB_HANDLE h) { return TRVKM_SetDefaultKeyByLabel(h, texts.label.get()); });
    });
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1SetKeyTrust(JNIEnv* env, jobject self,
                                                                                    jstring keyDbFileName,
                                                                                    jstring keyDbPwd, jstring keyLabel,
                                                                                    jboolean isTrusted)
{
    // The flag sets the trust outright and does not toggle it, so repeating a call with the same
    // value asks for the same state again.
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd, keyLabel, true);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(),
                       [&](TRVKM_DB_HANDLE h) { return TRVKM_SetTrustStatus(h, texts.label.get(), isTrusted); });
    });
}

// The PKCS #12 natives answer what the key-management library answers.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ExportToPFXFile(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring pfxFileName, jstring pfxPwd,
    jobjectArray labels)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        // Built without a label, because the keys to export come as an array and are turned into a
        // list of their own.
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        const JavaText pfxFile(env, pfxFileName, "cPfxFileName");
        const JavaSecret pfxPassword(env, pfxPwd);
        LabelList list;
        // The order of the tests matters. The null test on labels must precede labelListOf, which
        // asks JNI for the array's length, and standing last keeps the list from being built when
        // another argument is already bad. One null element refuses the whole export: "a", null,
        // "b" exports nothing, not even "a".
        if (!texts.complete || !pfxFile || !pfxPassword || labels == nullptr || !labelListOf(env, labels, list))
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            // The library only reads the list through a plain pointer here; the local list still
            // owns the nodes and frees them when the call ends. An empty Java array arrives as one
            // node whose label is null.
            return TRVKM_ExportKeys(h, TRVKM_EXPORT_PKCS12, pfxFile.get(), pfxPassword.get(), list.get());
        });
    });
}

// Two passwords take part: one opens the key database, the other belongs to the PKCS #12 file.
// Both file names and the file's password are required, and a missing one ends the call before the
// database is opened.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ImportFromPFXFile(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring keyDbPwd, jstring pfxFileName, jstring pfxPwd)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        const JavaText pfxFile(env, pfxFileName, "cPfxFileName");
        const JavaSecret pfxPassword(env, pfxPwd);
        if (!texts.complete || !pfxFile || !pfxPassword)
            return TRVKM_ERR_PARAMETER;
        return onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE h) {
            return TRVKM_ImportKeysFromPFXFile(h, pfxFile.get(), pfxPassword.get());
        });
    });
}
