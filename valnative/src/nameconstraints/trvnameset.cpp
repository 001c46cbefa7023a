/*
 * Keeps constraint names in a map ordered by form first, so that the names of one form lie side by
 * side and can be read or replaced as a range. Storing goes through copyOf, which yields both the
 * copy and the encoding used in its key. The mask of constrained forms is separate, and storing
 * names does not set it, so callers mark the form themselves.
 */
#include "trvnameset.h"

#include "trvasnexception.h"
#include "trvasnutility.h"

namespace {

const char kSource[] = "valnative/src/trvnameset";

// Fills der for the caller's key and decodes the copy from those same bytes.
std::unique_ptr<GeneralName> copyOf(const GeneralName& name, TRVBuffer& der)
{
    der = TRVASNUtility::getDEREncoding(name);
    auto copy = std::make_unique<GeneralName>(ASN_ORDINARY);
    r_buffer_t view(der.getValue(), der.getLength());
    const int rc = copy->read(view);
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
    return copy;
}

// Form 2 gives 1u << 2 = 4; a form outside 0 to 31 gives 0, which avoids an undefined shift and
// marks nothing.
unsigned formBit(int form)
{
    return form >= 0 && form < 32 ? 1u << form : 0;
}

}  // namespace

TRVNameSet::TRVNameSet(int unbounded) : m_unbounded(unbounded ? 1 : 0), m_constrainedForms(0) {}

TRVNameSet::~TRVNameSet() {}

bool TRVNameSet::insert(const GeneralName& name)
{
    TRVBuffer der;
    std::unique_ptr<GeneralName> copy = copyOf(name, der);
    m_unbounded = 0;
    return m_names.emplace(Key(name.selected(), der), std::move(copy)).second;
}

std::vector<const GeneralName*> TRVNameSet::namesOfForm(int form) const
{
    // The empty encoding serves as a lower bound and relies on sorting before any real one. The
    // pointers returned stay owned by the set and end when their members are replaced.
    std::vector<const GeneralName*> out;
    for (auto it = m_names.lower_bound(Key(form, TRVBuffer())); it != m_names.end() && it->first.first == form; ++it)
        out.push_back(it->second.get());
    return out;
}

void TRVNameSet::replaceForm(int form, const std::vector<const GeneralName*>& names)
{
    // The copies are made before anything goes, since the names may be
    // members of this very set.
    std::vector<std::pair<Key, std::unique_ptr<GeneralName>>> copies;
    for (const GeneralName* name : names) {
        TRVBuffer der;
        std::unique_ptr<GeneralName> copy = copyOf(*name, der);
        copies.emplace_back(Key(form, der), std::move(copy));
    }
    auto first = m_names.lower_bound(Key(form, TRVBuffer()));
    auto last = first;
    while (last != m_names.end() && last->first.first == form)
        ++last;
    m_names.erase(first, last);
    // Duplicates among the given names collapse here, since emplace keeps the first of equal keys.
    // An empty list leaves the form without members.
    for (auto& c : copies)
        m_names.emplace(std::move(c.first), std::move(c.second));
}

void TRVNameSet::constrainForm(int form)
{
    m_constrainedForms |= formBit(form);
}

bool TRVNameSet::isFormConstrained(int form) const
{
    return (m_constrainedForms & formBit(form)) != 0;
}
