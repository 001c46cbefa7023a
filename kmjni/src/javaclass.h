// Looking up the Java classes and members the converters use.  Each answers
// null when the lookup fails, leaving the virtual machine's exception
// pending.
#ifndef JAVACLASS_H
#define JAVACLASS_H

#include <jni.h>

namespace javaclass {

// The package of the key-management classes, as FindClass spells it.
#define TRVJNI_PACKAGE "com/nqv/trv/certdesk/basic/"

inline bool pending(JNIEnv* env)
{
    return env->ExceptionCheck() == JNI_TRUE;
}

inline jclass find(JNIEnv* env, const char* name)
{
    const jclass found = env->FindClass(name);
    return pending(env) ? nullptr : found;
}

inline jmethodID constructor(JNIEnv* env, jclass type, const char* signature)
{
    const jmethodID found = env->GetMethodID(type, "<init>", signature);
    return pending(env) ? nullptr : found;
}

// A new object, or null when its construction raised.
template <class... Arguments>
jobject make(JNIEnv* env, jclass type, jmethodID init, Arguments... arguments)
{
    const jobject made = env->NewObject(type, init, arguments...);
    return pending(env) ? nullptr : made;
}

// A byte array holding a copy of the bytes; an empty one for no bytes.
jbyteArray bytes(JNIEnv* env, const unsigned char* data, unsigned int length);

// Fills the first count elements of the array with convert(env, node) of
// the list's nodes, in order; an element whose conversion gives null stays
// null.  Each element's reference is released once stored, so a list of any
// length holds one at a time.  False when Java raised.
template <class Node, class Convert>
bool fillArray(JNIEnv* env, jobjectArray array, const Node* node, jsize count, Convert convert)
{
    for (jsize at = 0; at < count; node = node->next, ++at) {
        const jobject element = convert(env, node);
        if (pending(env))
            return false;
        if (element == nullptr)
            continue;
        env->SetObjectArrayElement(array, at, element);
        env->DeleteLocalRef(element);
        if (pending(env))
            return false;
    }
    return true;
}

}  // namespace javaclass

#endif
