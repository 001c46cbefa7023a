#include "trvvalsubjectnames.h"

#include "trvvalcheck.h"
#include "asn_x500name.h"
#include "trvasnexception.h"
#include "trvasnoid.h"
#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvvalsignedpart.h"

namespace {

const char kSource[] = "valnative/src/trvvalsubjectnames";

const TRVValCheck check(kSource);

void appendLength(TRVBuffer& out, size_t length)
{
    unsigned char bytes[9];
    unsigned n = 0;
    if (length < 0x80) {
        bytes[n++] = static_cast<unsigned char>(length);
    } else {
        unsigned char wide[8];
        unsigned w = 0;
        for (size_t v = length; v != 0; v >>= 8)
            wide[w++] = static_cast<unsigned char>(v & 0xFF);
        bytes[n++] = static_cast<unsigned char>(0x80 | w);
        while (w > 0)
            bytes[n++] = wide[--w];
    }
    out.append(n, bytes);
}

std::unique_ptr<GeneralName> generalName(const TRVBuffer& der)
{
    auto name = std::make_unique<GeneralName>();
    r_buffer_t view(der.getValue(), der.getLength());
    check(name->read(view), __LINE__);
    return name;
}

// The contents octets of a DER element that fills der.
TRVBuffer contentsOf(const TRVBuffer& der)
{
    unsigned long header = 0;
    const r_buffer_t element = firstElement(der.getValue(), der.getLength(), header);
    if (element.length != der.getLength())
        check(ASN_INVALID_ENCODING, __LINE__);
    return TRVBuffer(static_cast<unsigned int>(element.length - header), element.data + header);
}

}  // namespace

std::unique_ptr<GeneralName> subjectDirectoryName(const asn_x500name& subject)
{
    const TRVBuffer inner = TRVASNUtility::getDEREncoding(subject);
    const unsigned char tag = 0xA4;
    TRVBuffer der(1, &tag);
    appendLength(der, inner.getLength());
    der += inner;
    return generalName(der);
}

std::unique_ptr<GeneralName> subjectEmailName(const asn_x500name& subject)
{
    const asn_AVA* last = nullptr;
    for (int r = 0; r < subject.get_child_count(); ++r) {
        const asn_RDN& rdn = *static_cast<const asn_RDN*>(subject.get_child(r));
        for (int a = 0; a < rdn.get_child_count(); ++a) {
            const asn_AVA& ava = *static_cast<const asn_AVA*>(rdn.get_child(a));
            if (ava.type.is_equal(TRVASNOID::VALUE_EmailAddress,
                                  sizeof(TRVASNOID::VALUE_EmailAddress) / sizeof(TRVASNOID::arc_t)) &&
                ava.value.get_tag() == 22)
                last = &ava;
        }
    }
    if (!last)
        return nullptr;
    TRVBuffer der = TRVASNUtility::getDEREncoding(last->value);
    if (der.getLength() == 0)
        check(ASN_INVALID_ENCODING, __LINE__);
    TRVBuffer retagged(1, reinterpret_cast<const unsigned char*>("\x81"));
    retagged.append(der.getLength() - 1, der.getValue() + 1);
    return generalName(retagged);
}

std::unique_ptr<asn_x500name> relativeName(const asn_x500name& issuer, const asn_RDN& fragment)
{
    TRVBuffer rdns = contentsOf(TRVASNUtility::getDEREncoding(issuer));
    rdns += TRVASNUtility::getDEREncoding(fragment);
    const unsigned char tag = 0x30;
    TRVBuffer der(1, &tag);
    appendLength(der, rdns.getLength());
    der += rdns;
    auto name = std::make_unique<asn_x500name>();
    r_buffer_t view(der.getValue(), der.getLength());
    check(name->read(view), __LINE__);
    return name;
}
