// JavaLocalFrame: a JNI local frame for the length of a converter, so the
// references it makes on the way are released when it returns, and only
// its result reaches the caller's frame.
#ifndef JAVALOCALFRAME_H
#define JAVALOCALFRAME_H

#include <jni.h>

class JavaLocalFrame {
public:
    JavaLocalFrame(JNIEnv* env, jint capacity) : m_env(env), m_pushed(env->PushLocalFrame(capacity) == 0) {}
    ~JavaLocalFrame()
    {
        if (m_pushed)
            m_env->PopLocalFrame(nullptr);
    }
    JavaLocalFrame(const JavaLocalFrame&) = delete;
    JavaLocalFrame& operator=(const JavaLocalFrame&) = delete;

    // False when the frame could not be made (an exception is pending).
    bool pushed() const { return m_pushed; }

    // Pops the frame and gives the result as a reference of the frame
    // around it.
    template <class T>
    T keep(T result)
    {
        m_pushed = false;
        return static_cast<T>(m_env->PopLocalFrame(result));
    }

private:
    JNIEnv* m_env;
    bool m_pushed;
};

#endif
