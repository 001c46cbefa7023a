/*
 * What the key-ring reader and writer share: the two mutex-table handles
 * of the format, the file header, the element buffer and the running
 * digest held for one operation.
 */
#ifndef TRVKMKEYRINGFORMAT_H
#define TRVKMKEYRINGFORMAT_H

#include "trvkmkeyring.h"

#include <cstddef>

namespace KMKeyRing {

const unsigned char kMagic[2] = {0x37, 0x48};
const unsigned int kDigestSize = 16;

// The key-ring file mutex, created on first use; 0 when the table is full.
unsigned int fileMutex();
// The digest mutex only occupies its handle.
void takeDigestMutex();

// Holds the key-ring file mutex for the length of a scope.
class FileLock {
public:
    explicit FileLock(unsigned int handle) : m_handle(handle) { TRVKM_RequestMutex(m_handle); }
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    void release()
    {
        if (m_handle != 0)
            TRVKM_ReleaseMutex(m_handle);
        m_handle = 0;
    }

private:
    unsigned int m_handle;
};

// A running MD5 digest of one read or write, started with the password.
class RunningDigest {
public:
    explicit RunningDigest(const char* password);
    ~RunningDigest() { V3_MD_Free(m_context); }
    RunningDigest(const RunningDigest&) = delete;
    RunningDigest& operator=(const RunningDigest&) = delete;

    bool started() const { return m_context != nullptr; }
    void update(const void* data, size_t length);
    // False when the digest could not be finished.
    bool finish(unsigned char (&out)[kDigestSize]);

private:
    MDContextStr* m_context;
};

// The 16 header bytes for the password and expiry.
bool makeHeader(const char* password, int32_t expiry, unsigned char (&header)[WEBDB_HEADER_SIZE]);
// 0, 119 for a foreign magic or version, 19 for another password.
int checkHeader(const char* password, const unsigned char (&header)[WEBDB_HEADER_SIZE]);

unsigned int blockLength(const _webdb_block_header& header, unsigned int block);
void setBlockLength(_webdb_block_header& header, unsigned int block, unsigned int length);
// 16 zero bytes: the end marker.
bool isEndMarker(const _webdb_block_header& header);

unsigned int rest(const _sbuffer& buffer);
// Copies clipped to what lies between position and limit; the count
// copied.
unsigned int copyIn(_sbuffer& buffer, const void* data, unsigned int length);
unsigned int copyOut(_sbuffer& buffer, void* data, unsigned int length);

// Appends to an element list at a kept end, so that building a list of n
// elements costs n steps, not n squared (a key ring read from a hostile
// file may hold many thousands).
class ListEnd {
public:
    // Finds the end of the list once.
    explicit ListEnd(_webdb_element*& list);
    // A new node for the element at the end: 0, or 71 with the list as it
    // was (the element then stays the caller's).
    int append(_WEBDB* element);

private:
    _webdb_element** m_end;
};

// An element buffer wiped when it goes (it holds private keys).
class Buffer {
public:
    Buffer();
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    _sbuffer* get() const { return m_buffer; }

private:
    _sbuffer* m_buffer;
};

// Replaces the element's private key by the same key under newPassword:
// 0, 19 when it does not open with password or cannot be re-encrypted, 71.
// The element is unchanged on failure.
int reencryptPrivateKey(_WEBDB& element, const char* password, const char* newPassword);

}  // namespace KMKeyRing

#endif
