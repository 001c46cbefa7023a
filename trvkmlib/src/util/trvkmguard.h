/*
 * What every operation of the library shares: the one exception handler
 * that turns whatever an operation raises into a return code, the trace
 * names of the two source units, and the zeroed 129-byte password copies.
 */
#ifndef TRVKMGUARD_H
#define TRVKMGUARD_H

#include "trvkmcms.h"

#include "trvasnexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <cstring>
#include <new>


#define TRVKM_API_SOURCE "./trvkmlib/src/trvkmapi"
#define TRVKM_CMS_SOURCE "./trvkmlib/src/trvkmcms"

// How the ASN.1 runtime's out-of-memory texts begin (the rest names the
// allocation that failed); every other text it throws is a misuse.
constexpr char KMCMS_RUNTIME_OUT_OF_MEMORY[] = "Out of memory";

// Runs the body and answers its result, or the code of what it raised:
// a toolkit exception mapped (and traced), exhausted memory 71, a thrown
// key-management code as itself, anything else (a misused runtime too) 1.
template <class Body>
int KMCMS_Guarded(Body body)
{
    try {
        return body();
    } catch (const TRVException& failure) {
        return KMCMS_GetErrorCode(failure);
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    } catch (int code) {
        return code;
    } catch (const char* text) {
        // The ASN.1 runtime throws its text when memory runs out and when it
        // is misused (a copied buffer, a CHOICE asked to decode itself);
        // only the first is exhausted memory.
        return text != nullptr && std::strncmp(text, KMCMS_RUNTIME_OUT_OF_MEMORY,
                                               sizeof KMCMS_RUNTIME_OUT_OF_MEMORY - 1) == 0
                   ? TRVKM_ERR_MEMORY_ALLOCATE
                   : TRVKM_ERR_UNKNOWN;
    } catch (...) {
        return TRVKM_ERR_UNKNOWN;
    }
}

// Raises a non-zero code of the ASN.1 runtime as a TRVASNException
// (mapped by KMCMS_Guarded), with the caller's line.
inline void KMCMS_CheckASN(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(TRVKM_CMS_SOURCE, line, rc, "");
}

// A password copy of at most TRVKM_MAX_PASSWORD characters, always
// NUL-terminated and wiped when it goes.
class KMCMSPassword {
public:
    static constexpr unsigned int SIZE = TRVKM_MAX_PASSWORD + 1;

    KMCMSPassword() { std::memset(m_text, 0, sizeof m_text); }
    ~KMCMSPassword() { explicit_bzero(m_text, sizeof m_text); }
    KMCMSPassword(const KMCMSPassword&) = delete;
    KMCMSPassword& operator=(const KMCMSPassword&) = delete;

    // Copied and cut to 128 characters.
    void copy(const char* password)
    {
        explicit_bzero(m_text, sizeof m_text);
        std::strncpy(m_text, password, SIZE - 1);
    }
    // The password of an open database's entry, as it is now.
    int copyOf(const DBList_Entry* entry) { return DBList_getKeyDbPwd(entry, m_text, SIZE); }
    char* text() { return m_text; }
    const char* text() const { return m_text; }
    // The copy's text, or null for a null password, which the operation
    // given it then refuses itself.
    const char* copyOrNull(const char* password)
    {
        if (password == nullptr)
            return nullptr;
        copy(password);
        return m_text;
    }

private:
    char m_text[SIZE];
};

#endif
