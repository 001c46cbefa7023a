// The key-ring reader and the certificate-block splitter on hostile bytes.
// The first input byte chooses: 0 the rest is a whole key-ring file (read
// with the golden key rings' password), 1 the rest is the element region,
// wrapped here in a valid header and trailer for no password so that the
// element parser is reached, 2 the rest is a certificate block.  What the
// reader accepts must assemble again into the bytes it read (the reserved
// header byte aside), and every certificate block it yields is split.
#include "trvasncertificatecontainer.h"
#include "trvcmsglobal.h"
#include "trvkmguard.h"
#include "trvkmkeyring.h"
#include "trvkmkeyringformat.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

TRVCMSGlobal s_cmsGlobal;

typedef std::vector<unsigned char> Bytes;

const char* const kPassword = "key pass 1";

void split(const unsigned char* data, size_t size)
{
    if (size == 0 || size > 0xffffffffu)
        return;
    KMCMS_Guarded([&] {
        TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
        const int rc = WEBDB_ConvertWebdbToAsnCerts(certificates, unsigned(size), data);
        if (rc != 0 && certificates.size() != 0)
            std::abort();
        return rc;
    });
}

Bytes wrapped(const unsigned char* data, size_t size)
{
    Bytes file(WEBDB_HEADER_SIZE);
    unsigned char header[WEBDB_HEADER_SIZE];
    if (!KMKeyRing::makeHeader(nullptr, 0, header))
        std::abort();
    std::memcpy(file.data(), header, sizeof header);
    file.insert(file.end(), data, data + size);
    file.insert(file.end(), WEBDB_HEADER_SIZE, 0);
    KMKeyRing::RunningDigest digest(nullptr);
    digest.update(file.data(), file.size());
    unsigned char trailer[KMKeyRing::kDigestSize];
    if (!digest.finish(trailer))
        std::abort();
    file.insert(file.end(), trailer, trailer + sizeof trailer);
    return file;
}

// Header, every element assembled again and the end marker: the file as
// read, with each block header's reserved byte as written (0).
void checkAssembly(const _webdb_head& head, Bytes file)
{
    KMKeyRing::Buffer buffer;
    Bytes again(file.begin(), file.begin() + WEBDB_HEADER_SIZE);
    for (const _webdb_element* node = head.list; node != nullptr; node = node->next) {
        buffer.get()->limit = sizeof buffer.get()->data;
        buffer.get()->position = 0;
        if (webdb_fillout(node->element, buffer.get(), nullptr, nullptr) != 0)
            std::abort();
        file[again.size() + WEBDB_HEADER_SIZE - 1] = 0;
        again.insert(again.end(), buffer.get()->data, buffer.get()->data + buffer.get()->position);
        if (node->element->data[WEBDB_CERTIFICATES] != nullptr)
            split(node->element->data[WEBDB_CERTIFICATES], node->element->length[WEBDB_CERTIFICATES]);
    }
    again.insert(again.end(), WEBDB_HEADER_SIZE, 0);
    if (again.size() > file.size() || std::memcmp(again.data(), file.data(), again.size()) != 0)
        std::abort();
}

void read(const Bytes& file, const char* password)
{
    const int fd = memfd_create("keyring", 0);
    if (fd < 0)
        return;
    if (write(fd, file.data(), file.size()) == ssize_t(file.size())) {
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        _webdb_head head;
        if (webdb_read(name.c_str(), password, &head) == 0) {
            checkAssembly(head, file);
            webdb_deletewholedb(head);
        } else if (head.list != nullptr || head.password != nullptr) {
            std::abort();
        }
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = TRVKM_Init() == 0;
    if (!ready)
        std::abort();
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        read(Bytes(data + 1, data + size), kPassword);
        break;
    case 1:
        read(wrapped(data + 1, size - 1), nullptr);
        break;
    default:
        split(data + 1, size - 1);
        break;
    }
    return 0;
}
