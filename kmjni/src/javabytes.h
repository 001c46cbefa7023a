// JavaBytes: the native's copy of a Java byte array whose length the Java
// caller gives beside it (JavaByteArrayToUChar).  No copy is made when the
// array is null, its real length differs or the length is 0 or less.  The
// copy is wiped before it is freed: it may hold private-key bytes.
#ifndef JAVABYTES_H
#define JAVABYTES_H

#include <jni.h>

class JavaBytes {
public:
    JavaBytes(JNIEnv* env, jbyteArray array, jint length);
    ~JavaBytes();
    JavaBytes(const JavaBytes&) = delete;
    JavaBytes& operator=(const JavaBytes&) = delete;

    // Null when there is no copy.
    const unsigned char* get() const { return m_copy; }
    // The length the Java caller gave, also when there is no copy.
    unsigned int length() const { return m_length; }
    // The copy passes to the caller, who frees it (TRVKM_Free).
    unsigned char* release();

private:
    unsigned char* m_copy;
    unsigned int m_length;
};

#endif
