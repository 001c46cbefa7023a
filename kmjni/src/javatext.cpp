/*
 * Both classes read the Java string in their constructor, skip it when an exception is already
 * pending, and undo the read in their destructor.
 */
#include "javatext.h"

#include "javaclass.h"
#include "jnidebug.h"

#include <string.h>

JavaText::JavaText(JNIEnv* env, jstring text, const char* debugName) : m_env(env), m_text(text), m_chars(nullptr)
{
    if (text != nullptr && !javaclass::pending(env)) {
        m_chars = env->GetStringUTFChars(text, nullptr);
        if (javaclass::pending(env))
            m_chars = nullptr;
    }
    if (debugName != nullptr)
        jniDebug("JNI_DEBUG......%s = %s\n", debugName, m_chars != nullptr ? m_chars : "null");
}

JavaText::~JavaText()
{
    if (m_chars != nullptr)
        m_env->ReleaseStringUTFChars(m_text, m_chars);
}

JavaSecret::JavaSecret(JNIEnv* env, jstring text) : m_read(false)
{
    if (text == nullptr || javaclass::pending(env))
        return;
    const jsize length = env->GetStringLength(text);
    const jsize utf8 = env->GetStringUTFLength(text);
    if (javaclass::pending(env) || length < 0 || utf8 < 0)
        return;
    // Sized in UTF-8 bytes plus a terminator, while the region call counts UTF-16 units: for "é"
    // length is 1, utf8 is 2 and the buffer holds 3.
    m_bytes.assign(static_cast<size_t>(utf8) + 1, '\0');
    env->GetStringUTFRegion(text, 0, length, m_bytes.data());
    // Tells an empty text, which get() gives as "", from one that could not be read, which it
    // gives as null.
    m_read = !javaclass::pending(env);
}

JavaSecret::~JavaSecret()
{
    if (!m_bytes.empty())
        explicit_bzero(m_bytes.data(), m_bytes.size());
}
