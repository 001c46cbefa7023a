// SSLSession: one negotiated session (its ID, the peer's address, expiry,
// master key material, the peer's certificate and its flattened details,
// the suite or cipher kind), and the byte form in which sessions cross to
// and from an application's cache.  Sessions live in trv_malloc blocks.
#ifndef SSLSESSION_H
#define SSLSESSION_H

#include "sslheapbytes.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    SSL_SESSION_V2 = 20,
    SSL_SESSION_V3 = 30,
};

class SSLSession final
{
public:
    static constexpr uint32_t MAX_ID = 32;
    static constexpr uint32_t KEY_DATA = 48;
    static constexpr uint32_t KEY_ARG_OFFSET = 36;
    static constexpr uint32_t KEY_ARG = 8;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    // An empty session: no ID, no certificate, not complete.
    explicit SSLSession(int32_t sessionType);
    SSLSession(int32_t sessionType, const unsigned char* id, uint32_t idLength, const unsigned char* peerAddress,
               uint32_t expiryTime);
    // Copies every field with its own certificate and details; the copy is
    // in no chain.  Throws std::bad_alloc.
    SSLSession(const SSLSession& other);
    SSLSession& operator=(const SSLSession&) = delete;
    // Wipes the key material.
    ~SSLSession();

    // Serialised length: 71 + ID + certificate + details; 0 while no suite or
    // kind has been recorded.
    uint32_t getDataLen() const;
    // Writes getDataLen bytes; 0 when size is smaller.
    virtual uint32_t writeBuffer(unsigned char* buffer, uint32_t size) const;
    // Fills the session from serialised bytes and marks it complete: the
    // bytes read, or 0 (the session unchanged) when a field runs past size
    // or the ID is longer than 32 bytes.
    uint32_t readBuffer(const unsigned char* buffer, uint32_t size);

    int32_t getSessionType() const { return m_sessionType; }
    int32_t isComplete() const { return m_complete; }
    const unsigned char* getSessionID() const { return m_sessionIDLength != 0 ? m_sessionID : nullptr; }
    uint32_t getSessionIDLen() const { return m_sessionIDLength; }
    // Keeps at most 32 bytes; a null ID leaves none.
    void setSessionID(const unsigned char* id, uint32_t length);
    // True when the session's ID is exactly these bytes.
    bool hasSessionID(const unsigned char* id, uint32_t length) const;

    const unsigned char* getInetAddr() const { return m_peerAddress; }
    uint32_t getTimeGood() const { return m_expiryTime; }

    const unsigned char* getMasterKey() const { return m_keyData; }
    unsigned char* getMasterKey() { return m_keyData; }
    // Copies at most 48 bytes to the start of the key data.
    void setMasterKey(const unsigned char* key, uint32_t length);
    const unsigned char* getKeyArg() const { return m_keyData + KEY_ARG_OFFSET; }
    // Copies at most 8 bytes of the key argument; the rest of its 8 are 0.
    void setKeyArg(const unsigned char* keyArg, uint32_t length);

    uint32_t getPeerCertLen() const { return m_peerCert.length(); }
    const unsigned char* getPeerCert() const { return m_peerCert.data(); }
    // Takes over a trv_malloc block.
    void setPeerCert(unsigned char* cert, uint32_t length) { m_peerCert.take(cert, length); }
    // Keeps a copy; throws std::bad_alloc.
    void copyPeerCert(const unsigned char* cert, uint32_t length) { m_peerCert.copy(cert, length); }
    void freePeerCert() { m_peerCert.reset(); }
    uint32_t getPeerCertInfoLen() const { return m_peerCertInfo.length(); }
    const unsigned char* getPeerCertInfo() const { return m_peerCertInfo.data(); }
    void setPeerCertInfo(unsigned char* info, uint32_t length) { m_peerCertInfo.take(info, length); }
    void copyPeerCertInfo(const unsigned char* info, uint32_t length) { m_peerCertInfo.copy(info, length); }
    void freePeerCertInfo() { m_peerCertInfo.reset(); }

    // SSL 3.0 / TLS 1.0: the two-byte suite; SSL 2.0: the three-byte kind.
    // Recording either makes the session complete.
    const unsigned char* getSelectCipher() const { return m_cipher; }
    void setSelectCipher(const unsigned char* suite);
    const unsigned char* getCipherKind() const { return m_cipher; }
    void setCipherKind(const unsigned char* kind);

    // The link of a cache bucket's chain.
    SSLSession* next = nullptr;

private:
    int32_t m_complete = 0;
    int32_t m_sessionType;
    unsigned char m_sessionID[MAX_ID] = {};
    uint32_t m_sessionIDLength = 0;
    unsigned char m_peerAddress[4] = {};
    uint32_t m_expiryTime = 0;
    unsigned char m_keyData[KEY_DATA] = {};
    SSLHeapBytes m_peerCert;
    SSLHeapBytes m_peerCertInfo;
    unsigned char m_cipher[3] = {};
};

#endif
