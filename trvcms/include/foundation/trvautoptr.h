/*
 * Single-owner pointers that hold a new object or array until it is handed
 * over with release() or the scope ends, so an exception raised in between
 * frees it.  Neither is copied or shared between threads.
 */
#ifndef TRVAUTOPTR_H
#define TRVAUTOPTR_H

template <class T>
class TRVAutoPtr {
public:
    explicit TRVAutoPtr(T* p = nullptr) : m_ptr(p) {}
    ~TRVAutoPtr() { reset(nullptr); }

    T* get() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }

    T* release()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

    // Resetting to the pointer already held keeps the object alive.
    void reset(T* p)
    {
        if (p == m_ptr)
            return;
        delete m_ptr;
        m_ptr = p;
    }

    TRVAutoPtr(const TRVAutoPtr&) = delete;
    TRVAutoPtr& operator=(const TRVAutoPtr&) = delete;

private:
    T* m_ptr;
};

template <class T>
class TRVAutoArrayPtr {
public:
    explicit TRVAutoArrayPtr(T* p = nullptr) : m_ptr(p) {}
    ~TRVAutoArrayPtr() { reset(nullptr); }

    T* get() const { return m_ptr; }

    void reset(T* p)
    {
        if (p == m_ptr)
            return;
        delete[] m_ptr;
        m_ptr = p;
    }

    TRVAutoArrayPtr(const TRVAutoArrayPtr&) = delete;
    TRVAutoArrayPtr& operator=(const TRVAutoArrayPtr&) = delete;

private:
    T* m_ptr;
};

#endif
