#include "trvnativevalidator.h"

#include "trvvalcheck.h"
#include "trvasnexception.h"
#include "trvkryalgorithmfactory.h"
#include "trvkryutility.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvvalexception.h"
#include "trvvalexceptionmap.h"
#include "trvvalcrl.h"
#include "trvvalidatechain.h"
#include "trvvalsignedpart.h"
#include "trvvalsignersearch.h"
#include "authoritykeyidentifier.h"
#include "keyusage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kSource[] = "valnative/src/trvnativevalidator";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

// A certificate the caller gives must have a DER encoding, as it had to
// when it was checked through a copy: one that cannot be written raises
// the runtime's code.
const x509_certificate& encodable(const x509_certificate& certificate)
{
    const int rc = certificate.get_encoding();
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
    return certificate;
}

const TRVValCheck check(kSource);

bool selfIssued(const x509_certificate& certificate)
{
    return sameName(certificate.tbsCertificate.subject, subjectBytes(certificate), certificate.tbsCertificate.issuer,
                    issuerBytes(certificate));
}

TRVBuffer octets(const asn_octetstring& value)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    check(value.get_value(bytes, length), __LINE__);
    return TRVBuffer(static_cast<unsigned int>(length), bytes);
}

// The key identifier a list's authority key identifier names; empty when
// it names none.
TRVBuffer listKeyId(const TRVValCRL& list)
{
    const TRVCachedExtension entry = list.getExtension(TRVASNOID::AuthorityKeyIdentifier);
    const auto* akid = entry.valueAs<AuthorityKeyIdentifier>();
    return akid && akid->keyIdentifier.is_present() ? octets(akid->keyIdentifier.value()) : TRVBuffer();
}

// A certificate that can have signed a list naming keyId: its own key
// identifier, when it has one, is that one, and its key usage, when it has
// one, allows signing lists.
bool maySignLists(const TRVValCert& candidate, const TRVBuffer& keyId)
{
    const TRVCachedExtension own = candidate.getExtension(TRVASNOID::SubjectKeyIdentifier);
    if (own.isPresent() && keyId.getLength() != 0 && octets(*own.valueAs<asn_octetstring>()).compare(keyId) != 0)
        return false;
    const TRVCachedExtension usage = candidate.getExtension(TRVASNOID::KeyUsage);
    if (!usage.isPresent())
        return true;
    uint16_t mask = 0;
    check(usage.valueAs<KeyUsage>()->get_value(mask), __LINE__);
    return (mask & KeyUsage::CRL_SIGN) != 0;
}

// The identifier octets an object writes.
bool sameType(const asn_object& a, const asn_object& b)
{
    unsigned char roomA[16];
    unsigned char roomB[16];
    buffer_t typeA(roomA, sizeof roomA, ASN_ORDINARY);
    buffer_t typeB(roomB, sizeof roomB, ASN_ORDINARY);
    a.write_type(typeA);
    b.write_type(typeB);
    return typeA == typeB;
}

// Equal DER, as ==, but read from the encodings each object keeps rather
// than copied out: present objects without a DEFAULT write their
// identifier, the length and the kept contents octets.  One that cannot be
// encoded equals nothing.
bool sameDER(const x509_certificate& a, const x509_certificate& b)
{
    if (!a.is_present() || !b.is_present() || a.is_defaultable() || b.is_defaultable())
        return a == b;
    if (a.get_encoding() != 0 || b.get_encoding() != 0)
        return false;
    return sameType(a, b) && a.get_cached_encoding() == b.get_cached_encoding();
}

// The bytes sameDER compares, as one string: the identifier octets and the
// kept contents octets.  SAME_BY_VALUE where sameDER compares the values
// instead (absent, DEFAULT), NEVER_EQUAL where it cannot encode.
enum class Compared { BYTES, SAME_BY_VALUE, NEVER_EQUAL };

// The identifier octets an object writes and the contents octets it keeps.
struct DERView {
    DERView() = default;
    DERView(const DERView&) = delete;
    DERView& operator=(const DERView&) = delete;
    unsigned char room[16];
    buffer_t type {room, sizeof room, ASN_ORDINARY};
    const buffer_t* contents = nullptr;
};

Compared viewOf(const x509_certificate& certificate, DERView& view)
{
    if (!certificate.is_present() || certificate.is_defaultable())
        return Compared::SAME_BY_VALUE;
    if (certificate.get_encoding() != 0)
        return Compared::NEVER_EQUAL;
    certificate.write_type(view.type);
    view.contents = &certificate.get_cached_encoding();
    return Compared::BYTES;
}

Compared comparedBytes(const x509_certificate& certificate, std::string& out)
{
    DERView view;
    const Compared kind = viewOf(certificate, view);
    if (kind == Compared::BYTES) {
        out.assign(reinterpret_cast<const char*>(view.type.data), view.type.length);
        out.append(reinterpret_cast<const char*>(view.contents->data), view.contents->length);
    }
    return kind;
}

// Whether the bytes comparedBytes gives are among those kept, found in
// place rather than copied out: a search asks this of every candidate.
Compared comparedAmong(const x509_certificate& certificate, const std::vector<std::string>& kept, bool& found)
{
    DERView view;
    const Compared kind = viewOf(certificate, view);
    if (kind != Compared::BYTES)
        return kind;
    const buffer_t& type = view.type;
    const buffer_t& contents = *view.contents;
    const auto same = [&](const std::string& bytes) {
        return bytes.size() == type.length + contents.length &&
               std::memcmp(bytes.data(), type.data, type.length) == 0 &&
               std::memcmp(bytes.data() + type.length, contents.data, contents.length) == 0;
    };
    found = std::any_of(kept.begin(), kept.end(), same);
    return Compared::BYTES;
}

// Adds the bytes of the certificates found; false when one must be
// compared by value, so that the bytes cannot stand in for the answer.
bool noteBytes(const TRVASNCertificateContainer& found, std::vector<std::string>& out)
{
    for (unsigned int i = 0; i < found.size(); ++i) {
        if (!found[i])
            continue;
        std::string bytes;
        switch (comparedBytes(*found[i], bytes)) {
        case Compared::BYTES: out.push_back(std::move(bytes)); break;
        case Compared::NEVER_EQUAL: break;
        case Compared::SAME_BY_VALUE: return false;
        }
    }
    return true;
}

std::string nameKey(const r_buffer_t& name)
{
    return std::string(reinterpret_cast<const char*>(name.data), name.length);
}

// The same key: the same bytes as read (keys are DER, so other bytes are
// another key); the values compared where the bytes cannot be had.
bool sameKey(const TRVValCert& a, const TRVValCert& b)
{
    try {
        const r_buffer_t x = a.publicKeyInfoRead();
        const r_buffer_t y = b.publicKeyInfoRead();
        return x.length == y.length && std::equal(x.data, x.data + x.length, y.data);
    } catch (const TRVException&) {
        return a.getCertificate().tbsCertificate.subjectPublicKeyInfo ==
               b.getCertificate().tbsCertificate.subjectPublicKeyInfo;
    }
}

// The same certificate, or one of the same subject and key.
bool sameEntity(const TRVValCert& a, const TRVValCert& b)
{
    return sameDER(a.getCertificate(), b.getCertificate()) ||
           (sameKey(a, b) && sameName(a.getCertificate().tbsCertificate.subject, a.subjectRead(),
                                      b.getCertificate().tbsCertificate.subject, b.subjectRead()));
}

bool onPath(const TRVValVertexList& path, const TRVValCert& candidate)
{
    for (const auto& vertex : path)
        if (sameEntity(vertex->getWrapper(), candidate))
            return true;
    return false;
}

std::unique_ptr<TRVNativeValidator::DataSourceSet> duplicates(const TRVPrioritySet<TRVDataSource*>& sources)
{
    auto set = std::make_unique<TRVNativeValidator::DataSourceSet>(OWNERSHIP_OWNED);
    for (TRVDataSource* source : sources)
        if (source)
            set->insert(source->duplicate());
    return set;
}

}  // namespace

// What one search asks and has made so far: the caller's candidates, the
// one anchor it must end at (null: any trust anchor), whether its paths
// are tested for revocation, and the vertex budget.
struct TRVNativeValidator::Search {
    std::vector<const x509_certificate*> extra;
    const x509_certificate* anchor = nullptr;
    bool revocation = true;
    size_t vertices = 0;
    bool exhausted() const { return vertices >= MAX_SEARCH_VERTICES; }

    // What every trust point answered for one name (the bytes of each
    // certificate given), so that a candidate of that name is judged an
    // anchor without asking them again.  Lives only as long as the search:
    // the next validation asks the sources afresh.
    struct Answer {
        std::string name;
        std::vector<std::string> certificates;
    };
    std::vector<Answer> trusted;

    const Answer* answerFor(const r_buffer_t& name) const
    {
        for (const Answer& answer : trusted)
            if (answer.name.size() == name.length && std::equal(answer.name.begin(), answer.name.end(), name.data))
                return &answer;
        return nullptr;
    }
};

// The other signers of a list on one path: certificates of the path, the
// caller's candidates and the certificate sources, validated to the
// path's anchor.
class TRVNativeValidator::Signers : public TRVValSignerSearch {
public:
    Signers(TRVNativeValidator& validator, const std::vector<TRVValCert*>& path,
            const std::vector<const x509_certificate*>& extra)
        : m_validator(validator), m_anchor(path.front()->getCertificate())
    {
        m_candidates.reserve(path.size() + extra.size());
        for (const TRVValCert* wrapper : path)
            m_candidates.push_back(&wrapper->getCertificate());
        m_candidates.insert(m_candidates.end(), extra.begin(), extra.end());
    }

    bool anySigner(const TRVValCRL& list, const std::function<bool(const TRVValCert&)>& accept) override
    {
        const asn_x500name& name = list.getCRL().tbsCertList.issuer;
        const r_buffer_t nameRead = issuerBytes(list.getCRL());
        const TRVBuffer keyId = listKeyId(list);
        std::vector<const x509_certificate*> tried;
        const auto offer = [&](const x509_certificate& candidate) {
            if (!sameName(candidate.tbsCertificate.subject, subjectBytes(candidate), name, nameRead))
                return false;
            for (const x509_certificate* earlier : tried)
                if (sameDER(*earlier, candidate))
                    return false;
            tried.push_back(&candidate);
            const std::unique_ptr<TRVValCert> wrapper(m_validator.createValCert(candidate));
            return maySignLists(*wrapper, keyId) && accept(*wrapper) &&
                   m_validator.validatesTo(candidate, m_anchor, m_candidates);
        };
        for (const x509_certificate* candidate : m_candidates)
            if (candidate && offered(offer, *candidate))
                return true;
        std::vector<std::unique_ptr<TRVASNCertificateContainer> > kept;
        for (TRVDataSource* source : *m_validator.m_certificateSources) {
            try {
                kept.emplace_back(source->getCACertificates(name));
            } catch (const TRVException& e) {
                TRVValCheck::trace(e);
                continue;
            }
            for (unsigned int i = 0; kept.back() && i < kept.back()->size(); ++i)
                if ((*kept.back())[i] && offered(offer, *(*kept.back())[i]))
                    return true;
        }
        return false;
    }

private:
    // A candidate whose checks throw is passed over like one that fails them.
    template <class Offer>
    static bool offered(const Offer& offer, const x509_certificate& candidate)
    {
        try {
            return offer(candidate);
        } catch (const TRVException& e) {
            TRVValCheck::trace(e);
            return false;
        }
    }

    TRVNativeValidator& m_validator;
    const x509_certificate& m_anchor;
    std::vector<const x509_certificate*> m_candidates;
};

TRVNativeValidator::TRVNativeValidator(const TRVVALMethod::X509& method)
{
    SCOPE("TRVNativeValidator::ctor");
    construct(*method.getTrustPointList(), *method.getCertDSList(), *method.getCrlDSList(), method.getKryAlgFactory());
}

TRVNativeValidator::TRVNativeValidator(const TRVNativeValidator& other) : TRVValidator(other)
{
    SCOPE("TRVNativeValidator::ctor");
    construct(*other.m_trustPoints, *other.m_certificateSources, *other.m_crlSources, other.m_factory.get());
}

TRVNativeValidator::~TRVNativeValidator() = default;

TRV_DEFINE_IDENTITY(TRVNativeValidator, TRVValidator, "TRVNativeValidator")

void TRVNativeValidator::construct(const TRVPrioritySet<TRVDataSource*>& trustPoints,
                                   const TRVPrioritySet<TRVDataSource*>& certificateSources,
                                   const TRVPrioritySet<TRVDataSource*>& crlSources,
                                   const TRVKRYAlgorithmFactory* factory)
{
    m_trustPoints = duplicates(trustPoints);
    m_certificateSources = duplicates(certificateSources);
    m_crlSources = duplicates(crlSources);
    if (!factory)
        factory = TRVKRYUtility::getDefaultAlgorithmFactory();
    m_factory.reset(factory->duplicate());
}

TRVValidator* TRVNativeValidator::duplicate() const
{
    return new TRVNativeValidator(*this);
}

bool TRVNativeValidator::isApplicable(const x509_certificate*) const
{
    return true;
}

TRVValCert* TRVNativeValidator::createValCert(x509_certificate* certificate) const
{
    return new TRVValCert(certificate, true);
}

TRVValCert* TRVNativeValidator::createValCert(const x509_certificate& certificate) const
{
    return new TRVValCert(certificate, true);
}

int TRVNativeValidator::validateCertificate(const x509_certificate& target, const TRVASNCertificateContainer* extra)
{
    SCOPE("validateCertificate");
    const TRVASNCertificateContainer none(OWNERSHIP_OWNED);
    return buildChain(target, extra ? *extra : none, nullptr);
}

int TRVNativeValidator::validateCertificateChain(const TRVASNCertificateContainer& chain)
{
    SCOPE("validateCertificateChain");
    m_keptWrappers.nextRequest();
    try {
        if (chain.size() == 0)
            return TRVVAL_ERR_NO_CHAIN_BUILT;
        if (!chain[0] || !isAnchor(*chain[0]))
            return TRVVAL_ERR_ROOT_NOT_TRUSTED;
        TRVValVertexList path;
        for (unsigned int i = 0; i < chain.size(); ++i) {
            if (!chain[i])
                throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
            path.push_back(std::make_unique<TRVValVertex>(createValCert(encodable(*chain[i])), i == 0));
        }
        const Search request;
        return validateChain(path, request);
    } catch (const TRVException& e) {
        return validationCodeOf(e);
    } catch (...) {
        return validationCodeOfUnknown();
    }
}

TRVVALChainResult TRVNativeValidator::buildCertificateChain(const x509_certificate& target,
                                                            const TRVASNCertificateContainer* extra)
{
    SCOPE("buildCertificateChain");
    const TRVASNCertificateContainer none(OWNERSHIP_OWNED);
    auto chain = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
    const int rc = buildChain(target, extra ? *extra : none, chain.get());
    if (rc != 0)
        return TRVVALChainResult{nullptr, rc};
    return TRVVALChainResult{chain.release(), 0};
}

int TRVNativeValidator::buildChain(const x509_certificate& target, const TRVASNCertificateContainer& extra,
                                   TRVASNCertificateContainer* out)
{
    SCOPE("buildChain");
    m_keptWrappers.nextRequest();
    try {
        Search request;
        for (unsigned int i = 0; i < extra.size(); ++i)
            request.extra.push_back(extra[i]);
        return findPath(target, request, out);
    } catch (const TRVException& e) {
        return validationCodeOf(e);
    } catch (...) {
        return validationCodeOfUnknown();
    }
}

int TRVNativeValidator::findPath(const x509_certificate& target, Search& search, TRVASNCertificateContainer* out)
{
    int rc = TRVVAL_ERR_NO_CHAIN_BUILT;
    TRVValVertexList path;
    std::unique_ptr<TRVValCert> wrapper(createValCert(encodable(target)));
    const bool anchor = isAnchor(target, search, wrapper.get());
    path.push_front(std::make_unique<TRVValVertex>(wrapper.release(), anchor));
    if (!anchor)
        path.front()->setPotentialIssuers(getPotentialIssuers(*path.front(), search));
    while (!path.empty()) {
        TRVValVertex& top = *path.front();
        if (top.isAnchor()) {
            rc = validateChain(path, search);
            if (rc == 0)
                break;
            path.pop_front();
            continue;
        }
        std::unique_ptr<TRVValVertex> next;
        if (path.size() < MAX_PATH_LENGTH)
            do
                next = top.getNextIssuer();
            while (next && onPath(path, next->getWrapper()));
        if (!next) {
            path.pop_front();
            continue;
        }
        if (!next->isAnchor())
            next->setPotentialIssuers(getPotentialIssuers(*next, search));
        path.push_front(std::move(next));
        if (search.exhausted() && !path.front()->isAnchor())
            break;
    }
    if (rc == 0 && out)
        for (const auto& vertex : path)
            out->push_back(vertex->takeCertificate());
    return rc;
}

std::unique_ptr<TRVValVertexList> TRVNativeValidator::getPotentialIssuers(const TRVValVertex& vertex,
                                                                          Search& search)
{
    SCOPE("getPotentialIssuers");
    auto list = std::make_unique<TRVValVertexList>();
    const x509_certificate& certificate = vertex.getWrapper().getCertificate();
    askSources(*m_trustPoints, vertex, *list, search);
    const asn_x500name& issuerName = certificate.tbsCertificate.issuer;
    const r_buffer_t issuerRead = vertex.getWrapper().issuerRead();
    for (const x509_certificate* candidate : search.extra) {
        try {
            if (candidate && sameName(candidate->tbsCertificate.subject, subjectBytes(*candidate), issuerName, issuerRead) &&
                vertex.couldBeMyIssuer(*candidate))
                addIssuer(*list, encodable(*candidate), search);
        } catch (const TRVException& e) {
            TRVValCheck::trace(e);
        }
    }
    askSources(*m_certificateSources, vertex, *list, search);
    return list;
}

void TRVNativeValidator::askSources(const DataSourceSet& sources, const TRVValVertex& vertex, TRVValVertexList& list,
                                    Search& search)
{
    // What a trust point answers is one of its certificates, so an anchor
    // without asking the trust points again.
    const bool trusted = &sources == m_trustPoints.get();
    const x509_certificate& certificate = vertex.getWrapper().getCertificate();
    const asn_x500name& issuerName = certificate.tbsCertificate.issuer;
    const r_buffer_t issuerRead = vertex.getWrapper().issuerRead();
    Search::Answer answer;
    // Without trust points an anchor is a self-signed certificate, not an
    // answer to note.
    bool complete = trusted && sources.begin() != sources.end() && !search.anchor && issuerRead.length != 0 &&
                    !search.answerFor(issuerRead);
    for (TRVDataSource* source : sources) {
        std::unique_ptr<TRVASNCertificateContainer> found;
        try {
            found.reset(source->getCACertificates(issuerName));
        } catch (const TRVException& e) {
            TRVValCheck::trace(e);
            complete = false;
            continue;
        }
        if (complete && found)
            complete = noteBytes(*found, answer.certificates);
        // A source may lend its certificates (a container that does not
        // own them): they outlive the search, which only reads them.
        const bool lent = found && !found->ownsElements();
        while (found && found->size() > 0) {
            x509_certificate* taken = static_cast<x509_certificate*>(found->pop_front());
            std::unique_ptr<x509_certificate> candidate(lent ? nullptr : taken);
            try {
                if (!taken || search.exhausted())
                    continue;
                // A source that lends the very certificate a trust point
                // lent (one database behind both) would add a second vertex
                // whose chain is the first one's again: it still counts
                // against the bound, but is not built.  That certificate
                // passed the issuer check for this vertex already.
                const std::shared_ptr<TRVValCert> kept = lent ? keptWrapper(*taken) : nullptr;
                const bool again = lent && (listed(list, *taken) || (kept && listed(list, *kept)));
                if (!again && !vertex.couldBeMyIssuer(*taken))
                    continue;
                const bool anchor = (trusted && !search.anchor) || isAnchor(*taken, search, kept.get());
                ++search.vertices;
                if (again && anchor)
                    continue;
                if (kept) {
                    list.push_back(std::make_unique<TRVValVertex>(kept, anchor));
                    continue;
                }
                TRVValCert* wrapper = lent ? createValCert(static_cast<const x509_certificate&>(*taken))
                                           : createValCert(candidate.release());
                list.push_back(std::make_unique<TRVValVertex>(wrapper, anchor));
            } catch (const TRVException& e) {
                TRVValCheck::trace(e);
            }
        }
    }
    if (complete) {
        answer.name = nameKey(issuerRead);
        search.trusted.push_back(std::move(answer));
    }
}

bool TRVNativeValidator::listed(const TRVValVertexList& list, const x509_certificate& certificate)
{
    for (const auto& vertex : list)
        if (vertex->isAnchor() && &vertex->getWrapper().getCertificate() == &certificate)
            return true;
    return false;
}

bool TRVNativeValidator::listed(const TRVValVertexList& list, const TRVValCert& kept)
{
    for (const auto& vertex : list)
        if (vertex->isAnchor() && &vertex->getWrapper() == &kept)
            return true;
    return false;
}

std::shared_ptr<TRVValCert> TRVNativeValidator::keptWrapper(const x509_certificate& certificate)
{
    std::shared_ptr<TRVValCert> answer;
    if (m_keptWrappers.answered(certificate, answer))
        return answer;
    std::string bytes;
    if (comparedBytes(certificate, bytes) != Compared::BYTES)
        return nullptr;
    return m_keptWrappers.find(bytes, certificate,
                               [this](x509_certificate* copy) { return createValCert(copy); });
}

void TRVNativeValidator::addIssuer(TRVValVertexList& list, const x509_certificate& certificate, Search& search)
{
    if (search.exhausted())
        return;
    ++search.vertices;
    const bool anchor = isAnchor(certificate, search);
    list.push_back(std::make_unique<TRVValVertex>(createValCert(certificate), anchor));
}

bool TRVNativeValidator::isAnchor(const x509_certificate& certificate)
{
    SCOPE("isAnchor");
    if (m_trustPoints->begin() == m_trustPoints->end())
        return selfIssued(certificate) && TRVKRYUtility::isSelfSigned(certificate, m_factory.get());
    for (TRVDataSource* source : *m_trustPoints) {
        try {
            std::unique_ptr<TRVASNCertificateContainer> found(
                source->getCACertificates(certificate.tbsCertificate.subject));
            for (unsigned int i = 0; found && i < found->size(); ++i)
                if ((*found)[i] && sameDER(*(*found)[i], certificate))
                    return true;
        } catch (const TRVException& e) {
            TRVValCheck::trace(e);
        }
    }
    return false;
}

bool TRVNativeValidator::isAnchor(const x509_certificate& certificate, const Search& search,
                                  const TRVValCert* wrapper)
{
    if (search.anchor)
        return sameDER(certificate, *search.anchor);
    const r_buffer_t subject = wrapper ? wrapper->subjectRead() : subjectBytes(certificate);
    const Search::Answer* answer = subject.length != 0 ? search.answerFor(subject) : nullptr;
    bool found = false;
    if (!answer || comparedAmong(certificate, answer->certificates, found) != Compared::BYTES)
        return isAnchor(certificate);
    return found;
}

int TRVNativeValidator::validateChain(const TRVValVertexList& path, const Search& search)
{
    std::vector<TRVValCert*> wrappers;
    wrappers.reserve(path.size());
    for (const auto& vertex : path)
        wrappers.push_back(&vertex->getWrapper());
    if (!search.revocation)
        return ::validateChain(wrappers, *m_crlSources, m_factory.get(), nullptr, false);
    Signers signers(*this, wrappers, search.extra);
    return ::validateChain(wrappers, *m_crlSources, m_factory.get(), &signers);
}

bool TRVNativeValidator::validatesTo(const x509_certificate& certificate, const x509_certificate& anchor,
                                     const std::vector<const x509_certificate*>& candidates)
{
    Search request;
    request.extra = candidates;
    request.anchor = &anchor;
    request.revocation = false;
    return findPath(certificate, request, nullptr) == 0;
}
