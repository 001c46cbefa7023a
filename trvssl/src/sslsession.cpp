/*
 * Holds one session's fields and turns them into a flat byte form and back. Integers in that form
 * keep the machine's own byte order, so it can be read only where the endianness is the same.
 * writeBuffer and readBuffer walk the fields in one shared order and must change together, and
 * kFixedLength with them. Recording a suite or kind, or a successful read, sets m_complete; until
 * then getDataLen gives 0 and writeBuffer writes nothing.
 */
#include "sslsession.h"

#include "sslbytereader.h"
#include "trvbase.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char kSource[] = "trvssl/src/sslsession";
// Every field of the byte form but the ID, the certificate and the details.
const uint32_t kFixedLength = 4 + 4 + 4 + SSLSession::KEY_DATA + 4 + 4 + 3;

unsigned char* putNative32(unsigned char* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

unsigned char* putBytes(unsigned char* at, const unsigned char* bytes, uint32_t length)
{
    // memcpy must not be given a null pointer even for zero bytes, so an empty field skips it.
    if (length != 0)
        std::memcpy(at, bytes, length);
    return at + length;
}

// A length-prefixed field of the byte form; false when it runs past the end.
bool takeField(SSLByteReader& reader, const unsigned char*& bytes, uint32_t& length)
{
    if (!reader.native32(length))
        return false;
    bytes = reader.take(length);
    return bytes != nullptr;
}

}  // namespace

void* SSLSession::operator new(std::size_t size)
{
    // trv_malloc is given an unsigned int, so a size that does not fit is refused instead of being
    // cut short by the cast.
    void* block = size <= 0xFFFFFFFFu ? trv_malloc(static_cast<unsigned int>(size), nullptr) : nullptr;
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void SSLSession::operator delete(void* block)
{
    trv_free(block, nullptr);
}

SSLSession::SSLSession(int32_t sessionType) : m_sessionType(sessionType) {}

SSLSession::SSLSession(int32_t sessionType, const unsigned char* id, uint32_t idLength,
                       const unsigned char* peerAddress, uint32_t expiryTime)
    : m_sessionType(sessionType), m_expiryTime(expiryTime)
{
    setSessionID(id, idLength);
    if (peerAddress != nullptr)
        std::memcpy(m_peerAddress, peerAddress, sizeof m_peerAddress);
}

SSLSession::SSLSession(const SSLSession& other)
    : m_complete(other.m_complete),
      m_sessionType(other.m_sessionType),
      m_sessionIDLength(other.m_sessionIDLength),
      m_expiryTime(other.m_expiryTime)
{
    std::memcpy(m_sessionID, other.m_sessionID, sizeof m_sessionID);
    std::memcpy(m_peerAddress, other.m_peerAddress, sizeof m_peerAddress);
    std::memcpy(m_keyData, other.m_keyData, sizeof m_keyData);
    std::memcpy(m_cipher, other.m_cipher, sizeof m_cipher);
    m_peerCert.copy(other.m_peerCert.data(), other.m_peerCert.length());
    m_peerCertInfo.copy(other.m_peerCertInfo.data(), other.m_peerCertInfo.length());
}

SSLSession::~SSLSession()
{
    // A plain memset on an object about to die may be optimised away; explicit_bzero is not.
    explicit_bzero(m_keyData, sizeof m_keyData);
}

uint32_t SSLSession::getDataLen() const
{
    if (m_complete == 0)
        return 0;
    // A 32-byte ID, a 1000-byte certificate and 200 bytes of details give 71 + 32 + 1000 + 200 =
    // 1303.
    return kFixedLength + m_sessionIDLength + m_peerCert.length() + m_peerCertInfo.length();
}

uint32_t SSLSession::writeBuffer(unsigned char* buffer, uint32_t size) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSession::writeBuffer");
    const uint32_t length = getDataLen();
    // A short buffer is refused before the first byte is written, so it never receives part of a
    // session.
    if (length == 0 || buffer == nullptr || size < length)
        return 0;
    // With a 32-byte ID the length takes bytes 0 to 3, the ID 4 to 35, the address 36 to 39, the
    // expiry 40 to 43 and the key data 44 to 91. The session type is not written, so a reader has
    // to know it already.
    unsigned char* at = putNative32(buffer, m_sessionIDLength);
    at = putBytes(at, m_sessionID, m_sessionIDLength);
    at = putBytes(at, m_peerAddress, sizeof m_peerAddress);
    at = putNative32(at, m_expiryTime);
    at = putBytes(at, m_keyData, sizeof m_keyData);
    at = putNative32(at, m_peerCert.length());
    at = putBytes(at, m_peerCert.data(), m_peerCert.length());
    at = putNative32(at, m_peerCertInfo.length());
    at = putBytes(at, m_peerCertInfo.data(), m_peerCertInfo.length());
    putBytes(at, m_cipher, sizeof m_cipher);
    return length;
}

uint32_t SSLSession::readBuffer(const unsigned char* buffer, uint32_t size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLSession::readBuffer");
    SSLByteReader reader(buffer, size);
    const unsigned char *id = nullptr, *address = nullptr, *keyData = nullptr, *cert = nullptr, *info = nullptr,
                        *cipher = nullptr;
    uint32_t idLength = 0, expiry = 0, certLength = 0, infoLength = 0;
    // Each read runs only when those before it succeeded. Nothing but pointers into buffer and
    // local numbers is gathered here, so a failure at any field leaves the members alone.
    if (!reader.native32(idLength) || idLength > MAX_ID || (id = reader.take(idLength)) == nullptr ||
        (address = reader.take(sizeof m_peerAddress)) == nullptr || !reader.native32(expiry) ||
        (keyData = reader.take(KEY_DATA)) == nullptr || !takeField(reader, cert, certLength) ||
        !takeField(reader, info, infoLength) || (cipher = reader.take(sizeof m_cipher)) == nullptr)
        return 0;
    // Copying can throw, so it comes before the first member changes. The swaps below leave the
    // former certificate and details in these locals, which release them on return.
    SSLHeapBytes certCopy, infoCopy;
    certCopy.copy(cert, certLength);
    infoCopy.copy(info, infoLength);
    setSessionID(id, idLength);
    std::memcpy(m_peerAddress, address, sizeof m_peerAddress);
    m_expiryTime = expiry;
    std::memcpy(m_keyData, keyData, sizeof m_keyData);
    m_peerCert.swap(certCopy);
    m_peerCertInfo.swap(infoCopy);
    std::memcpy(m_cipher, cipher, sizeof m_cipher);
    m_complete = 1;
    // Bytes behind the last field are not an error, so the result can be smaller than size.
    return static_cast<uint32_t>(reader.consumed());
}

void SSLSession::setSessionID(const unsigned char* id, uint32_t length)
{
    m_sessionIDLength = id != nullptr ? std::min(length, MAX_ID) : 0;
    // memmove allows id to point into this session's own m_sessionID, as a pointer from
    // getSessionID does.
    if (m_sessionIDLength != 0)
        std::memmove(m_sessionID, id, m_sessionIDLength);
}

bool SSLSession::hasSessionID(const unsigned char* id, uint32_t length) const
{
    // Length 0 matches a session without an ID, and memcmp is then not reached.
    return length == m_sessionIDLength && (length == 0 || std::memcmp(id, m_sessionID, length) == 0);
}

void SSLSession::setMasterKey(const unsigned char* key, uint32_t length)
{
    // A key of more than 36 bytes also covers the key argument at bytes 36 to 43, so setKeyArg
    // must come after it. A shorter key leaves the remaining bytes as they were.
    if (key != nullptr)
        std::memcpy(m_keyData, key, std::min(length, KEY_DATA));
}

void SSLSession::setKeyArg(const unsigned char* keyArg, uint32_t length)
{
    if (keyArg == nullptr || length == 0)
        return;
    unsigned char* at = m_keyData + KEY_ARG_OFFSET;
    // Clearing first removes the end of an earlier, longer argument: 5 new bytes fill 36 to 40 and
    // leave 41 to 43 zero.
    std::memset(at, 0, KEY_ARG);
    std::memcpy(at, keyArg, std::min(length, KEY_ARG));
}

void SSLSession::setSelectCipher(const unsigned char* suite)
{
    if (suite == nullptr)
        return;
    // The third byte keeps its former value, though the byte form carries all three.
    std::memcpy(m_cipher, suite, 2);
    m_complete = 1;
}

void SSLSession::setCipherKind(const unsigned char* kind)
{
    if (kind == nullptr)
        return;
    std::memcpy(m_cipher, kind, 3);
    m_complete = 1;
}
