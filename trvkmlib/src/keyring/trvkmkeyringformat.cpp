// The key-ring file header, element buffer, mutexes and running digest.
#include "trvkmkeyringformat.h"

#include "trvkmguard.h"
#include "trvkmownmutex.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnutility.h"
#include "trvkryutility.h"

#include <cstring>

namespace {

// Supplies what reading and writing a key-ring file share: mutex handles issued on first use, a
// running digest that starts with the password, the file header, block lengths and a bounded
// buffer. The header ends in digest bytes taken over the password and the header's own first 8
// bytes, so a password is checked by building the header again and comparing. Changing the
// password of a private key replaces that one block of its element.
unsigned int s_fileMutex = 0;
unsigned int s_digestMutex = 0;

// Issues the handle once, under the count mutex; a full table leaves it 0
// for the next call to try again.
unsigned int takeHandle(unsigned int& handle)
{
    const KMOwnMutexHandles own;
    TRVKM_RequestCntMutex();
    if (handle == 0)
        handle = TRVKM_CreateMutexSem();
    // Read while the count mutex is still held, since another thread may be issuing the handle.
    const unsigned int result = handle;
    TRVKM_ReleaseCntMutex();
    return result;
}

size_t passwordLength(const char* password)
{
    return password != nullptr ? std::strlen(password) : 0;
}

}  // namespace

namespace KMKeyRing {

unsigned int fileMutex()
{
    return takeHandle(s_fileMutex);
}

void takeDigestMutex()
{
    takeHandle(s_digestMutex);
}

// The password goes in first, without its terminator; a null one adds nothing. If no context could
// be made, updates do nothing and finish returns false.
RunningDigest::RunningDigest(const char* password) : m_context(V3_MD_Init(WEBDB_MD5))
{
    update(password, passwordLength(password));
}

void RunningDigest::update(const void* data, size_t length)
{
    // Element bodies and headers are far below the int range.
    if (length > 0)
        V3_MD_Update(m_context, data, int(length));
}

bool RunningDigest::finish(unsigned char (&out)[kDigestSize])
{
    unsigned int length = 0;
    std::memset(out, 0, sizeof out);
    if (m_context == nullptr)
        return false;
    V3_MD_Final(m_context, out, &length, int(sizeof out));
    // A failed digest reports length 0, so anything but a full digest counts as failure.
    return length == sizeof out;
}

bool makeHeader(const char* password, int32_t expiry, unsigned char (&header)[WEBDB_HEADER_SIZE])
{
    const uint32_t value = uint32_t(expiry);
    // The expiry is stored high byte first: 5184000 becomes 00 4F 1A 00.
    const unsigned char head[8] = {kMagic[0],           kMagic[1],           1, 1, (unsigned char)(value >> 24),
                                   (unsigned char)(value >> 16), (unsigned char)(value >> 8), (unsigned char)value};
    std::memcpy(header, head, sizeof head);
    RunningDigest verifier(password);
    verifier.update(head, sizeof head);
    unsigned char digest[kDigestSize];
    if (!verifier.finish(digest))
        return false;
    // The digest fills what is left of the header, so that remainder must not be longer than
    // kDigestSize.
    std::memcpy(header + sizeof head, digest, WEBDB_HEADER_SIZE - sizeof head);
    return true;
}

int checkHeader(const char* password, const unsigned char (&header)[WEBDB_HEADER_SIZE])
{
    if (header[0] != kMagic[0] || header[1] != kMagic[1] || header[2] != 1 || header[3] != 1)
        return TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
    const int32_t expiry = int32_t(uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 |
                                   uint32_t(header[6]) << 8 | uint32_t(header[7]));
    unsigned char expected[WEBDB_HEADER_SIZE];
    if (!makeHeader(password, expiry, expected))
        return TRVKM_ERR_CRYPTO_DIGEST;
    // An altered expiry changes the expected digest just as a wrong password does, so both give
    // the same code.
    return std::memcmp(expected, header, sizeof expected) == 0 ? 0 : int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
}

unsigned int blockLength(const _webdb_block_header& header, unsigned int block)
{
    return unsigned(header.length[block][0]) << 8 | header.length[block][1];
}

// The length has to fit 16 bits: 300 is stored as 01 2C, while 65536 would be stored as 00 00.
void setBlockLength(_webdb_block_header& header, unsigned int block, unsigned int length)
{
    header.length[block][0] = (unsigned char)(length >> 8);
    header.length[block][1] = (unsigned char)length;
}

bool isEndMarker(const _webdb_block_header& header)
{
    static const unsigned char zeros[WEBDB_HEADER_SIZE] = {};
    return std::memcmp(&header, zeros, sizeof zeros) == 0;
}

// What lies between position and limit, the limit held to the buffer.
unsigned int rest(const _sbuffer& buffer)
{
    const unsigned int limit = buffer.limit < sizeof buffer.data ? buffer.limit : unsigned(sizeof buffer.data);
    // A position past the limit gives 0 instead of wrapping round to a huge unsigned count.
    return limit > buffer.position ? limit - buffer.position : 0;
}

// Copies what fits and returns that count, which callers compare with length: with 10 bytes of
// room, a request for 16 copies 10 and returns 10.
unsigned int copyIn(_sbuffer& buffer, const void* data, unsigned int length)
{
    const unsigned int room = rest(buffer);
    const unsigned int count = length < room ? length : room;
    if (count > 0)
        std::memcpy(buffer.data + buffer.position, data, count);
    buffer.position += count;
    return count;
}

unsigned int copyOut(_sbuffer& buffer, void* data, unsigned int length)
{
    const unsigned int left = rest(buffer);
    const unsigned int count = length < left ? length : left;
    if (count > 0)
        std::memcpy(data, buffer.data + buffer.position, count);
    buffer.position += count;
    return count;
}

// The zeroed limit leaves no room, so nothing is copied in or out until it is set. A failed
// allocation leaves m_buffer null.
Buffer::Buffer() : m_buffer(static_cast<_sbuffer*>(TRVKM_Calloc(1, sizeof(_sbuffer)))) {}

Buffer::~Buffer()
{
    if (m_buffer != nullptr)
        explicit_bzero(m_buffer, sizeof *m_buffer);
    TRVKM_Free(m_buffer);
}

int reencryptPrivateKey(_WEBDB& element, const char* password, const char* newPassword)
{
    unsigned char*& key = element.data[WEBDB_PRIVATE_KEY];
    unsigned int& length = element.length[WEBDB_PRIVATE_KEY];
    // Without a private key there is nothing to convert, and neither password is tried.
    if (key == nullptr || length == 0)
        return 0;
    const int rc = KMCMS_Guarded([&] {
        EncryptedPrivateKeyInfo stored;
        TRVASNUtility::setDEREncoding(r_buffer_t(key, length), stored);
        PrivateKeyInfo clear(ASN_SENSITIVE);
        KMCMS_GetPrivateKeyInfo(stored, TRVKRYUtility::getPasswordAsBuffer(password != nullptr ? password : ""),
                                clear);
        EncryptedPrivateKeyInfo fresh;
        KMCMS_GetEncryptedPrivateKeyInfoWithPBE_DESCBC_MD2(clear, TRVKRYUtility::getPasswordAsBuffer(newPassword),
                                                           fresh);
        const TRVBuffer der = TRVASNUtility::getDEREncoding(fresh);
        int error = 0;
        unsigned char* copy = webdb_dupdata(der.getValue(), der.getLength(), &error);
        if (copy == nullptr)
            return error != 0 ? error : int(TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
        // The old key is wiped only once its replacement exists, so an earlier failure leaves the
        // element as it was. This must also come before length changes, because the wipe needs the
        // old length.
        explicit_bzero(key, length);
        TRVKM_Free(key);
        key = copy;
        length = der.getLength();
        return 0;
    });
    if (rc == TRVKM_ERR_MEMORY_ALLOCATE || rc == 0)
        return rc;
    // Apart from a lack of memory, a failure in any step above is reported with this one code.
    return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
}

}  // namespace KMKeyRing
