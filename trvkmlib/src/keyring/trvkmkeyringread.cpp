// Reading a key ring into its element list, and finding which form of a
// long password opens one.
#include "trvkmkeyringformat.h"

#include "trvkmfileio.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace KMKeyRing;

// The key-ring file; what is read through it passes the running digest.
class Input {
public:
    // A failed open leaves m_fd negative, which opened() reports and the destructor skips. The
    // digest is held by reference and must outlive this object.
    Input(const char* path, RunningDigest& digest) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)), m_digest(digest) {}
    ~Input()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    bool opened() const { return m_fd >= 0; }
    // The count read, short only at the end of the file or on an error.
    size_t read(void* data, size_t length)
    {
        const size_t got = readRaw(data, length);
        // Only the bytes that arrived are digested, so a short read never feeds stale buffer
        // contents into the sum.
        m_digest.update(data, got);
        return got;
    }
    // Bypasses the digest. The trailer is read this way because it holds the digest of what
    // precedes it.
    size_t readRaw(void* data, size_t length) { return KMReadUpTo(m_fd, data, length); }

private:
    int m_fd;
    RunningDigest& m_digest;
};

// Frees nothing: it suits a head that was never filled or was just emptied by webdb_deletewholedb.
// On a filled head it would leak the list and the password.
void clear(_webdb_head& head)
{
    head.list = nullptr;
    head.password = nullptr;
    head.expiry = 0;
}

unsigned int bodyLength(const _webdb_block_header& header)
{
    unsigned int total = 0;
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block)
        total += blockLength(header, block);
    return total;
}

// Reads the next element after its block header into a new node.
int readElement(Input& input, const _webdb_block_header& header, _sbuffer& buffer, const _webdb_head& head,
                ListEnd& end)
{
    _WEBDB* element = static_cast<_WEBDB*>(TRVKM_Calloc(1, sizeof(_WEBDB)));
    if (element == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    // The node joins the list before its body is read, so the head owns it from here. The later
    // error returns free nothing and leave that to webdb_read.
    const int appended = end.append(element);
    if (appended != 0) {
        TRVKM_Free(element);
        return appended;
    }
    const unsigned int length = bodyLength(header);
    // A body over WEBDB_MAX_BODY is read only up to that bound. The limit then falls short of
    // length, so oversized and truncated bodies both end in TRVKM_ERR_IO.
    const unsigned int asked = length < WEBDB_MAX_BODY ? length : WEBDB_MAX_BODY;
    buffer.position = 0;
    buffer.limit = unsigned(input.read(buffer.data, asked));
    if (buffer.limit < length)
        return TRVKM_ERR_IO;
    _webdb_block_header copy = header;
    return webdb_fillin(element, &copy, &buffer, nullptr, head.password);
}

// The file holds no element count, so the loop runs until the end marker. A marker straight after
// the file header gives an empty list and success; running out of bytes before it is a format
// error.
int readElements(Input& input, _webdb_head& head)
{
    Buffer buffer;
    if (buffer.get() == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    ListEnd end(head.list);
    for (;;) {
        _webdb_block_header header;
        if (input.read(&header, sizeof header) < sizeof header)
            return TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
        if (isEndMarker(header))
            return 0;
        const int rc = readElement(input, header, *buffer.get(), head, end);
        if (rc != 0)
            return rc;
    }
}

int readKeyRing(const char* path, _webdb_head& head)
{
    const unsigned int mutex = fileMutex();
    if (mutex == 0)
        return TRVKM_ERR_CREATE_MUTEX;
    RunningDigest digest(head.password);
    if (!digest.started())
        return TRVKM_ERR_CRYPTO_DIGEST;
    Input input(path, digest);
    if (!input.opened())
        return TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION;
    unsigned char header[WEBDB_HEADER_SIZE];
    if (input.read(header, sizeof header) < sizeof header)
        return TRVKM_ERR_IO;
    // Checked before any element is read, so a foreign file or another password is refused without
    // building a list.
    int rc = checkHeader(head.password, header);
    if (rc != 0)
        return rc;
    // The expiry is stored with its high byte first: bytes 00 01 02 03 give 0x00010203, or 66051.
    // Widening to uint32_t first keeps a byte of 0x80 or more from overflowing int in the shift by
    // 24.
    head.expiry = int32_t(uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 | uint32_t(header[6]) << 8 |
                          uint32_t(header[7]));
    rc = readElements(input, head);
    if (rc != 0)
        return rc;
    unsigned char expected[kDigestSize];
    unsigned char trailer[kDigestSize];
    // The order matters: the digest is finished over everything up to the end marker, then the
    // trailer is read past it, and they are compared only when both are complete.
    if (!digest.finish(expected) || input.readRaw(trailer, sizeof trailer) < sizeof trailer ||
        std::memcmp(expected, trailer, sizeof trailer) != 0)
        return TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
    return 0;
}

}  // namespace

// What the head held before is overwritten, not freed. After success the caller releases it with
// webdb_deletewholedb; after a failure it is empty.
int webdb_read(const char* path, const char* password, _webdb_head* head)
{
    if (head == nullptr || path == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    clear(*head);
    if (password != nullptr && (head->password = TRVKM_Strdup(password)) == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    const int rc = readKeyRing(path, *head);
    if (rc != 0) {
        webdb_deletewholedb(*head);
        clear(*head);
    }
    return rc;
}

// Expects a zeroed element, since old block pointers are overwritten and blocks of length 0 are
// skipped. On failure the blocks already allocated stay in the element for its owner to free.
int webdb_fillin(_WEBDB* element, _webdb_block_header* header, _sbuffer* buffer, char* newPassword, char* password)
{
    if (element == nullptr || header == nullptr || buffer == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    element->flags = header->flags;
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        const unsigned int length = blockLength(*header, block);
        if (length == 0)
            continue;
        element->data[block] = static_cast<unsigned char*>(TRVKM_Malloc(length));
        if (element->data[block] == nullptr)
            return TRVKM_ERR_MEMORY_ALLOCATE;
        element->length[block] = length;
        if (copyOut(*buffer, element->data[block], length) < length)
            return TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
    }
    // The block lengths must use up the body exactly; leftover bytes mean that header and body
    // disagree.
    if (buffer->position != buffer->limit)
        return TRVKM_ERR_IO;
    return newPassword != nullptr ? reencryptPrivateKey(*element, password, newPassword) : 0;
}

// Tries the password in full, then its first 8 and first 32 characters, and leaves the last form
// tried in out. With 40 characters and a size of 64 all three can be tried; with a size of 20 the
// first is clipped to 19 and the last is skipped.
int WEBDB_DetectRealPassword(const char* path, const char* password, char* out, unsigned int size)
{
    if (out == nullptr || password == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (size == 0)
        return TRVKM_ERR_PARAMETER;
    const size_t length = std::strlen(password);
    auto tryForm = [&](size_t characters) {
        // The zeros also end the string, since strncpy adds no NUL when it stops at its count, and
        // they remove the tail of a longer form tried before.
        explicit_bzero(out, size);
        std::strncpy(out, password, characters < size - 1 ? characters : size - 1);
        _webdb_head head;
        const int rc = webdb_read(path, out, &head);
        if (rc == 0)
            webdb_deletewholedb(head);
        return rc;
    };
    int rc = tryForm(length);
    if (rc != 0 && length > 8 && size > 8)
        rc = tryForm(8);
    if (rc != 0 && length > 32 && size > 32)
        rc = tryForm(32);
    return rc;
}
