/*
 * The constructor takes the copy and the destructor wipes and frees it, unless release() has
 * cleared m_copy and so handed that duty to the caller.
 */
#include "javabytes.h"

#include "trvjni.h"

#include <string.h>

JavaBytes::JavaBytes(JNIEnv* env, jbyteArray array, jint length)
    : m_copy(nullptr), m_length(length > 0 ? static_cast<unsigned int>(length) : 0)
{
    JavaByteArrayToUChar(env, array, length, &m_copy);
}

JavaBytes::~JavaBytes()
{
    if (m_copy != nullptr) {
        explicit_bzero(m_copy, m_length);
        TRVKM_Free(m_copy);
    }
}

unsigned char* JavaBytes::release()
{
    unsigned char* copy = m_copy;
    m_copy = nullptr;
    return copy;
}
