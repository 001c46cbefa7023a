// KeyDbSession: the key database a native works on, open for the length of
// the native and closed when it ends, whatever the work gave.
#ifndef KEYDBSESSION_H
#define KEYDBSESSION_H

#include "trvkm.h"

class KeyDbSession {
public:
    KeyDbSession(const char* fileName, const char* password) : m_handle(0)
    {
        m_code = TRVKM_OpenKeyDb(fileName, password, &m_handle);
    }
    ~KeyDbSession()
    {
        if (m_code == 0)
            TRVKM_CloseKeyDb(m_handle);
    }
    KeyDbSession(const KeyDbSession&) = delete;
    KeyDbSession& operator=(const KeyDbSession&) = delete;

    // The open's code: 0 when the database is open.
    int code() const { return m_code; }
    TRVKM_DB_HANDLE handle() const { return m_handle; }

private:
    TRVKM_DB_HANDLE m_handle;
    int m_code;
};

// Opens the database, runs work(handle) and closes it: the work's code, or
// the open's when it failed.
template <class Work>
int onKeyDb(const char* fileName, const char* password, Work work)
{
    const KeyDbSession db(fileName, password);
    return db.code() != 0 ? db.code() : work(db.handle());
}

#endif
