// The texts a native receives from Java, as UTF-8 C strings for the length
// of the native.  A Java null is never handed to the virtual machine's
// string functions (under -Xcheck:jni that is a fatal error): it gives no
// text.
//
// JavaText holds the virtual machine's own copy and hands it back at the
// end.  JavaSecret, for passwords, copies the text into a buffer of the
// bridge's that is wiped at the end: the virtual machine's copies cannot
// be.
#ifndef JAVATEXT_H
#define JAVATEXT_H

#include <jni.h>
#include <vector>

class JavaText {
public:
    // debugName: the name the debug line shows the text under ("null" for
    // an absent one), or null for no debug line.
    JavaText(JNIEnv* env, jstring text, const char* debugName = nullptr);
    ~JavaText();
    JavaText(const JavaText&) = delete;
    JavaText& operator=(const JavaText&) = delete;

    // Null for a Java null or a text that could not be read.
    const char* get() const { return m_chars; }
    explicit operator bool() const { return m_chars != nullptr; }

private:
    JNIEnv* m_env;
    jstring m_text;
    const char* m_chars;
};

class JavaSecret {
public:
    JavaSecret(JNIEnv* env, jstring text);
    ~JavaSecret();
    JavaSecret(const JavaSecret&) = delete;
    JavaSecret& operator=(const JavaSecret&) = delete;

    const char* get() const { return m_read ? m_bytes.data() : nullptr; }
    explicit operator bool() const { return m_read; }

private:
    std::vector<char> m_bytes;
    bool m_read;
};

#endif
