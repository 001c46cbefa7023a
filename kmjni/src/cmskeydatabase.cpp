// The CMSKeyDatabase natives of whole key databases: creation, opening,
// passwords, the label lists and the key-ring conversions.
#include "com_nqv_trv_certdesk_basic_CMSKeyDatabase.h"

#include "javatext.h"
#include "jnidebug.h"
#include "keydbsession.h"
#include "keydbtexts.h"
#include "nativecall.h"
#include "trvjni.h"

#include <memory>

namespace {

// Frees a list from its head node. unique_ptr does not call its deleter for null, so a list that
// was never filled needs no test.
struct LabelListFree {
    void operator()(TRVKM_LabelList* list) const { TRVKM_FreeLabelList(list); }
};
typedef std::unique_ptr<TRVKM_LabelList, LabelListFree> LabelList;

// Calls the method with each label of the list, in order, up to the first
// node without one; false when Java raised.
bool deliver(JNIEnv* env, jobject self, jmethodID method, const TRVKM_LabelList* list, const char* debugName)
{
    // A null list or a first node without a label delivers nothing and still counts as success.
    for (const TRVKM_LabelList* node = list; node != nullptr && node->keyLabel != nullptr; node = node->next) {
        jniDebug("JNI_DEBUG......%s = %s\n", debugName, node->keyLabel);
        const jstring label = GetJavaStringUTF(env, node->keyLabel);
        // No label can be passed on without its string, so delivery stops here and the remaining
        // nodes are skipped.
        if (label == nullptr)
            return false;
        env->CallVoidMethod(self, method, label);
        // Each reference is dropped within its own pass, so a long list does not use up the
        // native's local references. JNI allows DeleteLocalRef while an exception is pending, so
        // it can come before the test for one.
        env->DeleteLocalRef(label);
        if (javaclass::pending(env))
            return false;
    }
    return true;
}

// Looks the method up in the object's own class, so an override in a subclass is found. The
// signature is one String argument and no result, which is what CallVoidMethod in deliver relies
// on. The ID stays valid after the class reference is dropped, because the live object keeps its
// class loaded.
jmethodID labelMethod(JNIEnv* env, jobject self, const char* name)
{
    const jclass type = env->GetObjectClass(self);
    const jmethodID method = type != nullptr ? env->GetMethodID(type, name, "(Ljava/lang/String;)V") : nullptr;
    if (type != nullptr)
        env->DeleteLocalRef(type);
    // GetMethodID raises NoSuchMethodError for a missing method. It is left pending here, and the
    // caller decides whether to keep or clear it.
    return javaclass::pending(env) ? nullptr : method;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1CreateNewKeyDb(JNIEnv* env, jobject self,
                                                                                        jstring keyDbFileName,
                                                                                        jstring keyDbPwd,
                                                                                        jlong expireTime)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        long seconds = 0;
        // A jlong has 64 bits and a C long can have fewer, so the time goes through secondsOf. A
        // refusal ends the call before any database is created.
        if (!texts.complete || !nativecall::secondsOf(expireTime, seconds))
            return TRVKM_ERR_PARAMETER;
        TRVKM_DB_HANDLE handle = 0;
        const int code = TRVKM_CreateNewKeyDb(texts.file.get(), texts.password.get(), seconds, &handle);
        // Java gets only the code, never the handle, so a new database is closed at once. After a
        // failure there is no handle to close.
        if (code == 0)
            TRVKM_CloseKeyDb(handle);
        return code;
    });
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1OpenKeyDb(JNIEnv* env, jobject self,
                                                                                   jstring keyDbFileName,
                                                                                   jstring keyDbPwd)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        // The callback does no work and returns 0, so the result tells only whether the database
        // opens with this password.
        return onKeyDb(texts.file.get(), texts.password.get(), [](TRVKM_DB_HANDLE) { return 0; });
    });
}

JNIEXPORT jboolean JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1ChangeKeyDbPwd(
    JNIEnv* env, jobject self, jstring keyDbFileName, jstring oldKeyDbPwd, jstring newKeyDbPwd, jlong newExpireTime)
{
    return nativecall::run(env, self, jboolean(JNI_FALSE), [&]() -> jboolean {
        jniDebug("JNI_DEBUG......c_ChangeKeyDbPwd......\n");
        const KeyDbTexts texts(env, keyDbFileName, oldKeyDbPwd);
        const JavaSecret newPassword(env, newKeyDbPwd);
        long seconds = 0;
        // Every input is tested before the database is touched. Java sees the same JNI_FALSE for
        // an unusable argument as for a failed change, since the key-management code is not passed
        // on.
        if (!texts.complete || !newPassword || !nativecall::secondsOf(newExpireTime, seconds))
            return JNI_FALSE;
        return TRVKM_ChangeKeyDbPwd(texts.file.get(), texts.password.get(), newPassword.get(), seconds) == 0;
    });
}

JNIEXPORT jboolean JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1StashKeyDbPwd(JNIEnv* env, jobject self,
                                                                                          jstring keyDbFileName,
                                                                                          jstring keyDbPwd)
{
    return nativecall::run(env, self, jboolean(JNI_FALSE), [&]() -> jboolean {
        jniDebug("JNI_DEBUG......c_StashKeyDbPwd......\n");
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        // The && keeps get() from being used on incomplete texts; the code of a failed stash is
        // reduced to false.
        return texts.complete && TRVKM_StashKeyDbPwd(texts.file.get(), texts.password.get()) == 0;
    });
}

// Labels already delivered stay delivered when the request labels fail.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1BuildKeyLabelList(JNIEnv* env, jobject self,
                                                                                          jstring keyDbFileName,
                                                                                          jstring keyDbPwd)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        if (!texts.complete)
            return TRVKM_ERR_PARAMETER;
        // The method is looked up before the database is opened, so a class without addKeyLabel
        // costs no opening. Its NoSuchMethodError stays pending for Java.
        const jmethodID addKeyLabel = labelMethod(env, self, "addKeyLabel");
        if (addKeyLabel == nullptr)
            return TRVKM_ERR_PARAMETER;
        TRVKM_LabelList* keys = nullptr;
        TRVKM_LabelList* requests = nullptr;
        // Both lists are fetched in one opening, and onKeyDb has returned before any Java method
        // runs. If the key labels fail, the request labels are not asked for and that first code
        // is the result.
        const int code = onKeyDb(texts.file.get(), texts.password.get(), [&](TRVKM_DB_HANDLE handle) {
            const int rc = TRVKM_GetKeyDbLabelList(handle, &keys);
            return rc != 0 ? rc : TRVKM_GetReqKeyDbLabelList(handle, &requests);
        });
        // Ownership is taken before the first return that follows the fetch, so both lists are
        // freed on every path below, also when only the first one was filled.
        const LabelList keyLabels(keys), requestLabels(requests);
        // deliver stands first in the condition on purpose: key labels that were fetched reach
        // Java even when code is not 0. If Java raised, code is returned unchanged, possibly 0,
        // and the exception is what the caller sees.
        if (!deliver(env, self, addKeyLabel, keyLabels.get(), "cLabel") || code != 0 || !requestLabels)
            return code;
        // A class without addReqKeyLabel takes no request labels.
        const jmethodID addReqKeyLabel = labelMethod(env, self, "addReqKeyLabel");
        // The error of the failed lookup must be cleared, or Java would get an exception from a
        // call that is meant to succeed without request labels.
        if (addReqKeyLabel == nullptr)
            env->ExceptionClear();
        else
            deliver(env, self, addReqKeyLabel, requestLabels.get(), "cReqLabel");
        return code;
    });
}

// The source pair comes first and the target pair second, both in the Java arguments and in the
// call. c_Kdb2Kyr takes the pairs the other way round, and as all four are jstring, a mix-up would
// still compile.
JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1Kyr2Kdb(JNIEnv* env, jobject self,
                                                                                 jstring kyrFileName, jstring kyrPwd,
                                                                                 jstring keyDbFileName,
                                                                                 jstring keyDbPwd)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const JavaText kyrFile(env, kyrFileName, "cKyrFileName");
        const JavaSecret kyrPassword(env, kyrPwd);
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        // Both pairs must be usable before the conversion starts, so a bad argument for the target
        // is reported without reading the source.
        if (!kyrFile || !kyrPassword || !texts.complete)
            return TRVKM_ERR_PARAMETER;
        return TRVKM_Kyr2Kdb(kyrFile.get(), kyrPassword.get(), texts.file.get(), texts.password.get());
    });
}

JNIEXPORT jint JNICALL Java_com_nqv_trv_certdesk_basic_CMSKeyDatabase_c_1Kdb2Kyr(JNIEnv* env, jobject self,
                                                                                 jstring keyDbFileName,
                                                                                 jstring keyDbPwd, jstring kyrFileName,
                                                                                 jstring kyrPwd)
{
    return nativecall::run(env, self, jint(TRVKM_ERR_PARAMETER), [&]() -> jint {
        const KeyDbTexts texts(env, keyDbFileName, keyDbPwd);
        const JavaText kyrFile(env, kyrFileName, "cKyrFileName");
        // The password goes into JavaSecret, without the name that JavaText is given for the file;
        // no debug line may show a password.
        const JavaSecret kyrPassword(env, kyrPwd);
        if (!texts.complete || !kyrFile || !kyrPassword)
            return TRVKM_ERR_PARAMETER;
        return TRVKM_Kdb2Kyr(texts.file.get(), texts.password.get(), kyrFile.get(), kyrPassword.get());
    });
}
