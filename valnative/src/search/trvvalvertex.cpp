/*
 * Represents one certificate in the search for a path, together with the candidates for its
 * issuer. Construction reads the key identifier its authority key identifier extension names, and
 * couldBeMyIssuer uses that to rule candidates out. setPotentialIssuers then stores the list, from
 * which getNextIssuer hands out one vertex at a time, so a search that fails with one issuer can
 * go on to the next.
 */
#include "trvvalvertex.h"

#include "trvvalcheck.h"
#include "authoritykeyidentifier.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvbytecache.h"
#include "trvtracescope.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

const char kSource[] = "valnative/src/trvvalvertex";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

const TRVValCheck check(kSource);

// The key identifier each authority key identifier's encoding names (empty
// when it names none), for the next vertex with the same bytes: the
// certificates of one CA carry the same extension, and a kept issuer is
// met again by every search.  Encodings that do not decode are not kept,
// so that each raises as it did.
TRVByteCache<TRVBuffer>& authorityKeyIds()
{
    // One cache serves every vertex, created on the first call.
    static TRVByteCache<TRVBuffer> cache(4096, 1u << 20);
    return cache;
}

TRVValCert* checkedWrapper(TRVValCert* wrapper)
{
    if (!wrapper)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return wrapper;
}

}  // namespace

// The null check sits in the initialiser, so a null wrapper raises before setAKIDEncoding
// dereferences it.
TRVValVertex::TRVValVertex(TRVValCert* wrapper, bool isAnchor)
    : m_wrapper(checkedWrapper(wrapper)), m_kept(false), m_isAnchor(isAnchor)
{
    SCOPE("TRVValVertex::ctor");
    setAKIDEncoding();
}

TRVValVertex::TRVValVertex(std::shared_ptr<TRVValCert> wrapper, bool isAnchor)
    : m_wrapper(std::move(wrapper)), m_kept(true), m_isAnchor(isAnchor)
{
    SCOPE("TRVValVertex::ctor");
    // Has to precede setAKIDEncoding, which uses the wrapper at once.
    checkedWrapper(m_wrapper.get());
    setAKIDEncoding();
}

x509_certificate* TRVValVertex::takeCertificate()
{
    // The caller owns the result either way. A wrapper of the vertex's own gives up its
    // certificate, but a kept one is shared and must stay whole for its other users, so the caller
    // gets a copy.
    if (!m_kept)
        return m_wrapper->releaseCertificate();
    std::unique_ptr<x509_certificate> copy(new x509_certificate);
    TRVASNUtility::copyASNObject(*copy, m_wrapper->getCertificate());
    return copy.release();
}

TRVValVertex::~TRVValVertex() {}

void TRVValVertex::setAKIDEncoding()
{
    SCOPE("setAKIDEncoding");
    // Stays empty when the extension is absent or names no key, which couldBeMyIssuer takes as no
    // restriction.
    m_authorityKeyId = TRVBuffer();
    const x509_Extension* extension = m_wrapper->findExtension(TRVASNOID::AuthorityKeyIdentifier);
    if (!extension)
        return;
    const unsigned char* encoding = nullptr;
    unsigned long encodingLength = 0;
    check(extension->extnValue.get_value(encoding, encodingLength), __LINE__);
    // The view borrows the extension's bytes for the lookup; the insert below copies them into a
    // string, since the cache outlives the certificate.
    const std::string_view key(reinterpret_cast<const char*>(encoding), encodingLength);
    if (const std::shared_ptr<const TRVBuffer> kept = authorityKeyIds().find(key)) {
        m_authorityKeyId = *kept;
        return;
    }
    const TRVCachedExtension entry = m_wrapper->getExtension(TRVASNOID::AuthorityKeyIdentifier);
    const AuthorityKeyIdentifier& akid = *entry.valueAs<AuthorityKeyIdentifier>();
    if (akid.keyIdentifier.is_present()) {
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        check(akid.keyIdentifier.value().get_value(bytes, length), __LINE__);
        m_authorityKeyId.assign(static_cast<unsigned int>(length), bytes);
    }
    // An empty identifier is stored too, so an extension that names no key is not decoded again.
    authorityKeyIds().insert(std::string(key), std::make_shared<const TRVBuffer>(m_authorityKeyId),
                             sizeof(TRVBuffer) + m_authorityKeyId.getLength());
}

// A filter, not a proof: 0 means that both key identifiers are there and differ, while 1 also
// covers the cases where either is missing.
int TRVValVertex::couldBeMyIssuer(const x509_certificate& candidate) const
{
    SCOPE("couldBeMyIssuer");
    const auto& extensions = candidate.tbsCertificate.extensions;
    if (m_authorityKeyId.getLength() == 0 || !extensions.is_present())
        return 1;
    const x509_Extensions& list = extensions.value();
    for (int i = 0; i < list.get_child_count(); ++i) {
        const x509_Extension& extension = *list[i];
        if (!extension.extnID.is_equal(TRVASNOID::VALUE_SubjectKeyIdentifier,
                                       sizeof(TRVASNOID::VALUE_SubjectKeyIdentifier) / sizeof(TRVASNOID::arc_t)))
            continue;
        const unsigned char* value = nullptr;
        unsigned long valueLength = 0;
        check(extension.extnValue.get_value(value, valueLength), __LINE__);
        // The extension value is itself an encoded OCTET STRING, so the inner contents have to be
        // read out before comparing: 04 03 0A 0B 0C yields the identifier 0A 0B 0C.
        r_buffer_t view(value, valueLength);
        asn_octetstring identifier;
        check(identifier.read(view), __LINE__);
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        check(identifier.get_value(bytes, length), __LINE__);
        // The first subject key identifier found decides; later extensions are not looked at.
        return m_authorityKeyId.compare(static_cast<unsigned int>(length), bytes) == 0 ? 1 : 0;
    }
    return 1;
}

std::unique_ptr<TRVValVertex> TRVValVertex::getNextIssuer()
{
    SCOPE("getNextIssuer");
    // Null means no list was set or all its candidates have been handed out.
    if (!m_candidates || m_candidates->empty())
        return nullptr;
    // Ownership moves to the caller and the emptied slot is removed, so a candidate is not offered
    // twice.
    std::unique_ptr<TRVValVertex> next = std::move(m_candidates->front());
    m_candidates->pop_front();
    return next;
}

void TRVValVertex::setPotentialIssuers(std::unique_ptr<TRVValVertexList> list)
{
    SCOPE("setPotentialIssuers");
    // Replaces any earlier list, destroying the candidates still waiting in it.
    m_candidates = std::move(list);
}
