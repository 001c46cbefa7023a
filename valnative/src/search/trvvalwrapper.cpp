/*
 * Scans the extensions of a certificate or CRL once, sets the flags, and answers later lookups
 * from the cache that scan leaves. cacheExtensions must run before the lookups, which go through
 * entryOf; until then a type looks absent. Entries keep pointers into the extensions passed in, so
 * that object has to stay alive and in place as long as the wrapper is queried.
 */
#include "trvvalwrapper.h"

#include "trvvalcheck.h"
#include "trvasnexception.h"
#include "trvtracescope.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

const char kSource[] = "valnative/src/trvvalwrapper";

const TRVValCheck check(kSource);

// The identifiers seen so far: the first few in a list scanned in place
// (short strings, no allocation each), any beyond in a set.
class SeenIdentifiers {
public:
    // False when the identifier was seen before.
    bool insert(std::string id)
    {
        if (std::find(m_few, m_few + m_count, id) != m_few + m_count)
            return false;
        // The array is never emptied, so new identifiers from the 17th on go to the set, and none
        // sits in both.
        if (m_count < kFew) {
            m_few[m_count++] = std::move(id);
            return true;
        }
        return m_more.insert(std::move(id)).second;
    }

private:
    static const size_t kFew = 16;
    std::string m_few[kFew];
    size_t m_count = 0;
    std::set<std::string> m_more;
};

}  // namespace

// Needs this definition because building a Mapping binds the constant to a reference.
const uint8_t TRVValWrapper::UNRECOGNISED;

TRVValWrapper::TRVValWrapper()
    : m_hasExtensions(0), m_hasCriticalExtension(0), m_hasDuplicateExtensions(0), m_hasUnknownCriticalExtension(0)
{
}

TRVValWrapper::~TRVValWrapper() {}

void TRVValWrapper::cacheExtensions(const x509_Extensions* extensions)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "cacheExtensions");
    m_hasExtensions = extensions != nullptr;
    if (!extensions)
        return;
    SeenIdentifiers seen;
    m_cache.reserve(static_cast<size_t>(extensions->get_child_count()));
    for (int i = 0; i < extensions->get_child_count(); ++i) {
        const x509_Extension& extension = *(*extensions)[i];
        int critical = 0;
        check(extension.critical.get_value(critical), __LINE__);
        if (critical)
            m_hasCriticalExtension = 1;
        const Mapping mapping = mapExtension(extension);
        const bool recognised = mapping.second != nullptr;
        // An unrecognised critical extension skips the duplicate test: two with the same
        // identifier set the unknown-critical flag but not the duplicate one.
        if (recognised || !critical) {
            if (!seen.insert(check.identifierKey(extension.extnID, __LINE__)))
                m_hasDuplicateExtensions = 1;
            else if (recognised) {
                // Only the first extension with an identifier is cached; a repeat just sets the
                // flag above.
                TRVCachedExtension entry;
                entry.critical = critical;
                entry.factory = mapping.second;
                entry.extension = &extension;
                // Should two identifiers map to one type, the later one overwrites the entry, so
                // entryOf has at most one match.
                if (TRVCachedExtension* kept = entryOf(mapping.first))
                    *kept = entry;
                else
                    m_cache.emplace_back(mapping.first, entry);
            }
        } else {
            m_hasUnknownCriticalExtension = 1;
        }
    }
}

TRVCachedExtension TRVValWrapper::getExtension(TRVASNOID::Type type) const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "getExtension");
    TRVCachedExtension* found = entryOf(type);
    if (!found)
        return TRVCachedExtension();
    TRVCachedExtension& entry = *found;
    if (!entry.value) {
        const unsigned char* bytes = nullptr;
        unsigned long length = 0;
        check(entry.extension->extnValue.get_value(bytes, length), __LINE__);
        std::shared_ptr<asn_object> value(entry.factory());
        r_buffer_t view(bytes, length);
        check(value->read(view), __LINE__);
        // Stored only once the read has succeeded, so a value that fails to decode raises again on
        // the next call instead of leaving a half-read object behind.
        entry.value = value;
    }
    return entry;
}

const x509_Extension* TRVValWrapper::findExtension(TRVASNOID::Type type) const
{
    const TRVCachedExtension* entry = entryOf(type);
    return entry ? entry->extension : nullptr;
}

int TRVValWrapper::isCritical(TRVASNOID::Type type) const
{
    const TRVCachedExtension* entry = entryOf(type);
    // Gives 0 both for an absent extension and for a non-critical one; hasExtension tells them
    // apart.
    return entry && entry->critical;
}

TRVCachedExtension* TRVValWrapper::entryOf(uint8_t type) const
{
    for (auto& kept : m_cache)
        if (kept.first == type)
            return &kept.second;
    return nullptr;
}

int TRVValWrapper::recogniseGeneralNameForm(const GeneralNames& names)
{
    for (int i = 0; i < names.get_child_count(); ++i) {
        switch (names[i]->selected()) {
        case GeneralName::RFC822_NAME:
        case GeneralName::DNS_NAME:
        case GeneralName::DIRECTORY_NAME:
        case GeneralName::URI:
        case GeneralName::IP_ADDRESS: return 1;
        default: break;
        }
    }
    return 0;
}
