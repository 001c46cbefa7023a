/*
 * Builds a Java byte array by allocation and then a region copy, with a check for a pending
 * exception after each.
 */
#include "javaclass.h"

#include <climits>

namespace javaclass {

jbyteArray bytes(JNIEnv* env, const unsigned char* data, unsigned int length)
{
    // Both refusals return null without raising; a length above INT_MAX would turn negative as a
    // jsize.
    if (length > static_cast<unsigned int>(INT_MAX) || (data == nullptr && length != 0))
        return nullptr;
    const jsize size = static_cast<jsize>(length);
    const jbyteArray array = env->NewByteArray(size);
    if (pending(env) || array == nullptr)
        return nullptr;
    if (size != 0)
        env->SetByteArrayRegion(array, 0, size, reinterpret_cast<const jbyte*>(data));
    return pending(env) ? nullptr : array;
}

}  // namespace javaclass
