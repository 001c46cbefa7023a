// The certificate block of a key-ring element: DER certificates placed
// back to back, split into certificate objects.
#include "trvkmkeyring.h"

#include "trvkmguard.h"

#include "trvasncertificatecontainer.h"
#include "trvasnutility.h"
#include "x509_certificate.h"

#include <memory>
#include <vector>

namespace {

struct Span {
    size_t offset;
    size_t length;
};

// The next TLV of the block, from offset on: one tag byte, a length
// (short form; 0x80 as 0; 0x81 to 0x84 followed by that many length
// bytes) and its contents.  False when any of it runs past the block or
// the length has another long form.
bool nextTLV(const unsigned char* data, size_t size, size_t offset, Span& tlv)
{
    size_t at = offset + 1;
    if (at >= size)
        return false;
    const unsigned char first = data[at++];
    size_t length = first;
    if (first == 0x80) {
        length = 0;
    } else if (first > 0x80) {
        const size_t count = first & 0x7f;
        if (count > 4 || count > size - at)
            return false;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = length << 8 | data[at++];
    }
    if (length > size - at)
        return false;
    tlv.offset = offset;
    tlv.length = at - offset + length;
    return true;
}

}  // namespace

int WEBDB_ConvertWebdbToAsnCerts(TRVASNCertificateContainer& certificates, unsigned int length,
                                 const unsigned char* data)
{
    if (data == nullptr || length == 0)
        throw TRVException(TRVKM_CMS_SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    std::vector<Span> spans;
    for (size_t offset = 0; offset < length;) {
        Span tlv;
        if (!nextTLV(data, length, offset, tlv))
            return TRVKM_ERR_WEBDB_DATA_BAD_FORMAT;
        spans.push_back(tlv);
        offset += tlv.length;
    }
    // Every certificate decodes before the first is added.
    std::vector<std::unique_ptr<x509_certificate>> decoded;
    for (const Span& tlv : spans) {
        decoded.emplace_back(new x509_certificate);
        TRVASNUtility::setDEREncoding(r_buffer_t(data + tlv.offset, (unsigned long)tlv.length), *decoded.back());
    }
    for (std::unique_ptr<x509_certificate>& certificate : decoded)
        certificates.push_back(certificate.release());
    return 0;
}
