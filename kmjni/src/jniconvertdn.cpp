// The converters of distinguished names, both ways.
#include "trvjni.h"

#include "javaclass.h"
#include "javalocalframe.h"
#include "javatext.h"
#include "jnidebug.h"

#include <memory>

namespace {

const char kDNItem[] = TRVJNI_PACKAGE "DNItem";
// Eight strings and the DER. The first seven are the parts of kParts in that order; GetJavaDNItem
// passes null for the eighth.
const char kDNItemInit[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
    "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[B)V";

// The seven named fields in the order of DNItem and of the record.
struct NamePart {
    const char* field;
    const char* debugName;
    // A pointer to member, so one table serves both directions: copyField() writes through it and
    // GetJavaDNItem() reads through it.
    char* TRVKM_DNItem::*text;
};
// The order of the rows is binding: GetJavaDNItem() passes the texts to the constructor by
// position, so moving a row would put its text in another field without any error.
const NamePart kParts[] = {
    {"cn", "ccn", &TRVKM_DNItem::commonName},       {"ou", "cou", &TRVKM_DNItem::organizationUnitName},
    {"o", "co", &TRVKM_DNItem::organizationName},   {"l", "cl", &TRVKM_DNItem::localityName},
    {"s", "cs", &TRVKM_DNItem::stateOrProvinceName}, {"pc", "cpc", &TRVKM_DNItem::postalCode},
    {"c", "cc", &TRVKM_DNItem::countryName},
};

struct DNItemFree {
    void operator()(TRVKM_DNItem* item) const { TRVKM_FreeDNItem(item); }
};

// The field's text copied into the record; false when reading it raised.
bool copyField(JNIEnv* env, jobject dnItem, jclass type, const NamePart& part, TRVKM_DNItem& record)
{
    const jfieldID id = env->GetFieldID(type, part.field, "Ljava/lang/String;");
    if (javaclass::pending(env))
        return false;
    const jstring value = static_cast<jstring>(env->GetObjectField(dnItem, id));
    if (javaclass::pending(env))
        return false;
    const JavaText text(env, value, part.debugName);
    // A null Java field is no failure and leaves the record's member as it was; only a string that
    // is there but could not be read ends the conversion.
    if (value != nullptr && !text)
        return false;
    if (text) {
        record.*part.text = TRVKM_Strdup(text.get());
        // Running out of memory here fails without a Java exception, so the caller of
        // JavaDNItem2CDN() sees it only as a null item.
        if (record.*part.text == nullptr)
            return false;
    }
    return true;
}

}  // namespace

void JavaDNItem2CDN(JNIEnv* env, jobject dnItem, TRVKM_DNItem** item)
{
    if (item == nullptr)
        return;
    *item = nullptr;
    if (env == nullptr || dnItem == nullptr || javaclass::pending(env))
        return;
    // Holds the class and the seven field values, which stay referenced until the method returns.
    JavaLocalFrame frame(env, 16);
    const jclass type = frame.pushed() ? env->GetObjectClass(dnItem) : nullptr;
    if (type == nullptr)
        return;
    TRVKM_DNItem* fresh = static_cast<TRVKM_DNItem*>(TRVKM_Malloc(sizeof(TRVKM_DNItem)));
    TRVKM_InitDNItem(&fresh);
    // Owns the record from here on, so a part that fails to copy frees it on return. The caller's
    // pointer is set only after all seven parts went through: it gets a whole record or null.
    std::unique_ptr<TRVKM_DNItem, DNItemFree> record(fresh);
    if (!record)
        return;
    for (const NamePart& part : kParts)
        if (!copyField(env, dnItem, type, part, *record))
            return;
    *item = record.release();
}

jobject GetJavaDNItem(JNIEnv* env, const TRVKM_DNItem* item)
{
    if (env == nullptr || item == nullptr || javaclass::pending(env))
        return nullptr;
    JavaLocalFrame frame(env, 24);
    if (!frame.pushed())
        return nullptr;
    const jclass type = javaclass::find(env, kDNItem);
    const jmethodID init = type != nullptr ? javaclass::constructor(env, type, kDNItemInit) : nullptr;
    if (init == nullptr)
        return nullptr;
    jstring texts[7];
    for (int i = 0; i < 7; ++i) {
        texts[i] = GetJavaStringUTF(env, item->*kParts[i].text);
        if (javaclass::pending(env))
            return nullptr;
    }
    // A name without DER gives an empty array, not null. The length is forced to 0 because
    // javaclass::bytes() answers null for a null pointer with any other length, which would fail
    // the whole name.
    const jbyteArray der = javaclass::bytes(env, item->nameBER, item->nameBER != nullptr ? item->nameBERLen : 0);
    if (der == nullptr)
        return nullptr;
    const jobject made = javaclass::make(env, type, init, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                                         texts[6], static_cast<jstring>(nullptr), der);
    if (made == nullptr)
        return nullptr;
    jmethodID add = nullptr;
    // Null slots are skipped, not taken as the end, so a text after a gap is still added.
    for (const char* optional : item->optionalFields) {
        if (optional == nullptr)
            continue;
        // Looked up at the first text found and then reused; a name without optional fields never
        // needs the method.
        if (add == nullptr && (add = env->GetMethodID(type, "addOptionalField", "(Ljava/lang/String;)V")) == nullptr)
            return nullptr;
        const jstring text = GetJavaStringUTF(env, optional);
        if (text == nullptr)
            return nullptr;
        env->CallNonvirtualVoidMethod(made, type, add, text);
        if (javaclass::pending(env))
            return nullptr;
        // Keeps the number of live references the same however many optional texts there are.
        env->DeleteLocalRef(text);
    }
    jniDebug("JNI_DEBUG......jDNItemClass = %p, retObj = %p\n", static_cast<void*>(type), static_cast<void*>(made));
    return frame.keep(made);
}
