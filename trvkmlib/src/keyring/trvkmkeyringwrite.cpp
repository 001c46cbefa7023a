// Writing a key ring.  The file is assembled beside the target and renamed
// over it only when complete, so a failed or interrupted write leaves the
// previous key ring as it was.
#include "trvkmkeyringformat.h"

#include "trvkmoutputfile.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

using namespace KMKeyRing;

// One hook for the whole process; null means none. It is atomic so that setting it on one thread
// does not race with a write on another.
std::atomic<WebdbWriteStep::Hook> s_hook {nullptr};

// A block without data counts as empty whatever its length field says. webdb_fillout uses this for
// both the header and the copying, so the two agree.
unsigned int lengthOf(const _WEBDB& element, unsigned int block)
{
    return element.data[block] != nullptr ? element.length[block] : 0;
}

// The temporary file; what is written through it passes the running
// digest, except the trailer.
class Output {
public:
    explicit Output(RunningDigest& digest) : m_digest(digest) {}

    // A file that cannot be made is reported as such (80), not as a wrong
    // password.
    int open(const char* path)
    {
        WebdbWriteStep::reach("create");
        return m_file.openPrivate(path);
    }
    int write(const char* step, const void* data, size_t length)
    {
        // Digesting before the write is harmless when the write fails, since the callers then give
        // up the whole file.
        m_digest.update(data, length);
        return writeRaw(step, data, length);
    }
    int writeRaw(const char* step, const void* data, size_t length)
    {
        WebdbWriteStep::reach(step);
        return m_file.write(data, length) == 0 ? 0 : int(TRVKM_ERR_FILE_WRITE);
    }
    int commit()
    {
        WebdbWriteStep::reach("rename");
        return m_file.commit() == 0 ? 0 : int(TRVKM_ERR_FILE_WRITE);
    }

private:
    RunningDigest& m_digest;
    KMOutputFile m_file;
};

// Elements whose private keys were re-encrypted for this write: copies
// that replace the keys of the head's elements once the file is in place.
class Reencrypted {
public:
    Reencrypted() = default;
    // After adopt() the copies hold the old private keys, so those are freed here; without it the
    // re-encrypted ones are, and the head keeps its own.
    ~Reencrypted()
    {
        for (const auto& entry : m_copies)
            webdb_freewebdb(entry.second);
    }
    Reencrypted(const Reencrypted&) = delete;
    Reencrypted& operator=(const Reencrypted&) = delete;

    // Owns the copy from here on, also when it cannot be listed.
    bool add(_WEBDB* original, _WEBDB* copy)
    {
        try {
            m_copies.emplace_back(original, copy);
            return true;
        } catch (const std::bad_alloc&) {
            webdb_freewebdb(copy);
            return false;
        }
    }
    // Swapping pointers and lengths allocates nothing, so this cannot fail once the file is in
    // place. The originals must still be alive.
    void adopt()
    {
        for (const auto& entry : m_copies) {
            std::swap(entry.first->data[WEBDB_PRIVATE_KEY], entry.second->data[WEBDB_PRIVATE_KEY]);
            std::swap(entry.first->length[WEBDB_PRIVATE_KEY], entry.second->length[WEBDB_PRIVATE_KEY]);
        }
    }

private:
    std::vector<std::pair<_WEBDB*, _WEBDB*>> m_copies;
};

// Assembles one element, re-encrypting its key when newPassword is given.
int assemble(_WEBDB* element, _sbuffer& buffer, const char* newPassword, const char* password,
             Reencrypted& reencrypted)
{
    // The same buffer serves every element, so each starts again from an empty one.
    buffer.limit = sizeof buffer.data;
    buffer.position = 0;
    // An element without a private key has nothing to re-encrypt and needs no copy. A null element
    // also goes this way and is refused by webdb_fillout.
    if (newPassword == nullptr || element == nullptr || lengthOf(*element, WEBDB_PRIVATE_KEY) == 0)
        return webdb_fillout(element, &buffer, nullptr, nullptr);
    // Given a new password, webdb_fillout changes the element it is handed. Working on a copy
    // keeps the head's keys under the old password should a later step fail.
    _WEBDB* copy = webdb_dupwebdb(element);
    if (copy == nullptr || !reencrypted.add(element, copy))
        return TRVKM_ERR_MEMORY_ALLOCATE;
    return webdb_fillout(copy, &buffer, newPassword, password);
}

int writeElements(Output& output, const _webdb_head& head, const char* newPassword, Reencrypted& reencrypted)
{
    Buffer buffer;
    if (buffer.get() == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    for (_webdb_element* node = head.list; node != nullptr; node = node->next) {
        int rc = assemble(node->element, *buffer.get(), newPassword, head.password, reencrypted);
        if (rc == 0)
            rc = output.write("element", buffer.get()->data, buffer.get()->position);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Steps 5 to 10 of a write into the opened temporary file.
int writeKeyRing(Output& output, RunningDigest& digest, const char* password, _webdb_head& head,
                 const char* newPassword, Reencrypted& reencrypted)
{
    // Let go explicitly before the trailer on the normal path, and by the destructor on every
    // early return.
    FileLock hold(fileMutex());
    unsigned char header[WEBDB_HEADER_SIZE];
    if (!makeHeader(password, head.expiry, header))
        return TRVKM_ERR_CRYPTO_DIGEST;
    int rc = output.write("header", header, sizeof header);
    // An empty list is not treated as a broken write: the code is kept while the end marker and
    // trailer are still written, so the file is a complete key ring with no elements, and the code
    // is returned at the end.
    if (rc == 0 && head.list == nullptr)
        rc = TRVKM_ERR_WEBDB_NOTHING_TO_WRITE;
    if (rc == 0)
        rc = writeElements(output, head, newPassword, reencrypted);
    if (rc != 0 && rc != TRVKM_ERR_WEBDB_NOTHING_TO_WRITE)
        return rc;
    // As long as a block header, because the reader meets it where it expects the next element's
    // header.
    static const unsigned char endMarker[WEBDB_HEADER_SIZE] = {};
    const int marked = output.write("end marker", endMarker, sizeof endMarker);
    if (marked != 0)
        return marked;
    hold.release();
    unsigned char trailer[kDigestSize];
    // Finished after the end marker, which the digest covers, and before the trailer, which it
    // does not.
    if (!digest.finish(trailer))
        return TRVKM_ERR_CRYPTO_DIGEST;
    const int trailed = output.writeRaw("trailer", trailer, sizeof trailer);
    return trailed != 0 ? trailed : rc;
}

int write(const char* path, const char* password, _webdb_head& head)
{
    // Tested before anything is allocated or created; writeKeyRing relies on it when it takes the
    // lock.
    if (fileMutex() == 0)
        return TRVKM_ERR_CREATE_MUTEX;
    // Keys are re-encrypted when the head's password is another; a head
    // without one takes the given password.
    const bool reencrypt = password != nullptr && head.password != nullptr && std::strcmp(password, head.password) != 0;
    // The copy is made before the file is touched, so nothing has to be allocated after the
    // rename. With "a" in the head and "b" given, it waits for success; with no password in the
    // head, it moves there at once; with equal passwords, none is made.
    char* adopted = nullptr;
    if (password != nullptr && (reencrypt || head.password == nullptr) &&
        (adopted = TRVKM_Strdup(password)) == nullptr)
        return TRVKM_ERR_MEMORY_ALLOCATE;
    if (!reencrypt && adopted != nullptr) {
        head.password = adopted;
        adopted = nullptr;
    }
    RunningDigest digest(password);
    Reencrypted reencrypted;
    Output output(digest);
    int rc = digest.started() ? output.open(path) : int(TRVKM_ERR_CRYPTO_DIGEST);
    if (rc == 0)
        rc = writeKeyRing(output, digest, password, head, reencrypt ? password : nullptr, reencrypted);
    // The empty key ring also replaces the target, and the caller still learns that there was
    // nothing to write. A failed rename overrides either code.
    if (rc == 0 || rc == TRVKM_ERR_WEBDB_NOTHING_TO_WRITE) {
        const int committed = output.commit();
        rc = committed != 0 ? committed : rc;
    }
    // Keys and password change together and only once the new file is in place. Before that, the
    // head still matches its old password.
    if (rc == 0 && reencrypt) {
        reencrypted.adopt();
        // Freed memory keeps its contents, so the old password is wiped first, with a call that
        // the compiler may not drop as a dead store.
        explicit_bzero(head.password, std::strlen(head.password));
        TRVKM_Free(head.password);
        head.password = adopted;
        adopted = nullptr;
    }
    // Still set only when the head did not take the copy over, for example after a failed write.
    if (adopted != nullptr) {
        explicit_bzero(adopted, std::strlen(adopted));
        TRVKM_Free(adopted);
    }
    return rc;
}

}  // namespace

int webdb_write(const char* path, const char* password, _webdb_head* head)
{
    if (head == nullptr || path == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    try {
        return write(path, password, *head);
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
}

int webdb_fillout(_WEBDB* element, _sbuffer* buffer, const char* newPassword, const char* password)
{
    if (element == nullptr || buffer == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    // Comes first because the re-encrypted key can differ in length and the header records the
    // lengths. The element keeps the new key even if a later check fails.
    if (newPassword != nullptr) {
        const int rc = reencryptPrivateKey(*element, password, newPassword);
        if (rc != 0)
            return rc;
    }
    _webdb_block_header header;
    std::memset(&header, 0, sizeof header);
    unsigned int body = 0;
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        const unsigned int length = lengthOf(*element, block);
        // The reader refuses any body over WEBDB_MAX_BODY, so a longer block could not be read
        // back.
        if (length > WEBDB_MAX_BODY)
            return TRVKM_ERR_FILE_WRITE;
        setBlockLength(header, block, length);
        body += length;
    }
    header.flags = element->flags;
    // copyIn clips instead of failing, so the room is checked for the whole element first. With
    // 100 bytes left, a 16-byte header and a 90-byte body need 106 and are refused before anything
    // is copied.
    if (rest(*buffer) < sizeof header + body)
        return TRVKM_ERR_FILE_WRITE;
    copyIn(*buffer, &header, sizeof header);
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        const unsigned int length = lengthOf(*element, block);
        if (copyIn(*buffer, element->data[block], length) < length)
            return TRVKM_ERR_FILE_WRITE;
    }
    return 0;
}

void WebdbWriteStep::setHook(Hook hook)
{
    s_hook.store(hook);
}

void WebdbWriteStep::reach(const char* step)
{
    // Loaded once, so that a hook removed between the test and the call cannot lead to a call
    // through null.
    const Hook hook = s_hook.load();
    if (hook != nullptr)
        hook(step);
}
