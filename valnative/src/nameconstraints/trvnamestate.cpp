/*
 * Keeps a set of name constraints and tests certificate names against it. unionWith adds subtrees
 * and intersectWith narrows the set, while isPermitted and isExcluded compare a name with the
 * members of its own form through patternMatches, which picks the matcher for that form. The
 * intersection uses liesWithin to compare two constraints with each other, as these may be domains
 * or subnets rather than single names. Text and addresses are first brought into a common shape by
 * the helpers at the top, which raise an exception on unreadable values.
 */
#include "trvnamestate.h"

#include "trvasnexception.h"
#include "trvtracescope.h"
#include "trvvalexception.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace {

const char kSource[] = "valnative/src/trvnamestate";

// Declares a local object named scope, so it can stand only once in a block; __LINE__ gives the
// line of use.
#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

// The text of an IA5String alternative.
buffer_t ia5Text(const asn_ia5String& text)
{
    buffer_t out;
    const int rc = text.get_value_IA5(out);
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
    return out;
}

// Any form other than mail and DNS is read as a URI, so callers must pass only these three forms.
buffer_t textOf(const GeneralName& name)
{
    switch (name.selected()) {
    case GeneralName::RFC822_NAME: return ia5Text(name.rfc822Name.value());
    case GeneralName::DNS_NAME: return ia5Text(name.dNSName.value());
    default: return ia5Text(name.uniformResourceIdentifier.value());
    }
}

// The length test keeps memchr away from an empty buffer, whose data pointer may be null.
const unsigned char* find(const buffer_t& text, unsigned char c)
{
    return text.length ? static_cast<const unsigned char*>(std::memchr(text.data, c, text.length)) : nullptr;
}

// An address or a constraint as four 32-bit words in network order, with
// its mask; IPv4 goes into the IPv4-mapped IPv6 form.
struct Words {
    uint32_t value[4];
    uint32_t mask[4];
};

// Each byte is widened before the shift, since a promoted int could overflow when a byte of 128 or
// more moves up by 24.
uint32_t word(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void octets(const GeneralName& name, const unsigned char*& bytes, unsigned long& length)
{
    const int rc = name.iPAddress.value().get_value(bytes, length);
    if (rc != 0)
        throw TRVASNException(kSource, __LINE__, rc, "");
}

// The bytes 10, 1, 2, 3 become the words 0, 0, 0x0000FFFF, 0x0A010203, so both address families
// compare in the same loop.
Words addressWords(const GeneralName& name)
{
    const unsigned char* b = nullptr;
    unsigned long n = 0;
    octets(name, b, n);
    if (n != 4 && n != 16)
        throw TRVVALException(kSource, __LINE__, TRV_ERR_INVALID_DATA, "IPAddress size must be 4 (IPv4) or 16 (IPv6).");
    Words w = {{0, 0, 0x0000FFFF, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    if (n == 4)
        w.value[3] = word(b);
    else
        for (int i = 0; i < 4; ++i)
            w.value[i] = word(b + 4 * i);
    return w;
}

Words constraintWords(const GeneralName& name)
{
    const unsigned char* b = nullptr;
    unsigned long n = 0;
    octets(name, b, n);
    if (n != 8 && n != 32)
        throw TRVVALException(kSource, __LINE__, TRV_ERR_INVALID_DATA,
                              "IPAddress and mask size must be 8 (IPv4) or 32 (IPv6).");
    // For IPv4 the first three mask words stay all ones, so the mapped prefix must match exactly
    // and an ordinary IPv6 address cannot fall into an IPv4 range.
    Words w = {{0, 0, 0x0000FFFF, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}};
    if (n == 8) {
        // Bytes 10, 0, 0, 0, 255, 0, 0, 0 give value 0x0A000000 and mask 0xFF000000 in the last
        // word.
        w.value[3] = word(b);
        w.mask[3] = word(b + 4);
    } else {
        for (int i = 0; i < 4; ++i) {
            w.value[i] = word(b + 4 * i);
            // In the 32-byte form the mask starts at byte 16, behind the whole address.
            w.mask[i] = word(b + 16 + 4 * i);
        }
    }
    return w;
}

bool isSupportedForm(int form)
{
    return form == GeneralName::RFC822_NAME || form == GeneralName::DNS_NAME || form == GeneralName::DIRECTORY_NAME ||
           form == GeneralName::URI || form == GeneralName::IP_ADDRESS;
}

}  // namespace

TRVNameState::TRVNameState(int unbounded) : m_set(std::make_unique<TRVNameSet>(unbounded))
{
    SCOPE("TRVNameState::ctor");
}

TRVNameState::~TRVNameState() {}

int TRVNameState::haveConstraints() const
{
    SCOPE("haveConstraints");
    // The conditional applies to the whole chain of tests. The constrained forms count too,
    // because an intersection can drop every name and still leave a restriction in force.
    return m_set->isUnbounded() || !m_set->empty() || m_set->anyFormConstrained() ? 1 : 0;
}

int TRVNameState::unboundedConstraints() const
{
    SCOPE("unboundedConstraints");
    return m_set->isUnbounded();
}

int TRVNameState::isPermitted(const GeneralName& name) const
{
    SCOPE("isPermitted");
    // A form that no constraint has named is unrestricted, whereas a constrained form without
    // members falls through the loop and permits nothing.
    if (m_set->isUnbounded() || !m_set->isFormConstrained(name.selected()))
        return 1;
    for (const GeneralName* member : m_set->namesOfForm(name.selected()))
        if (patternMatches(name, *member))
            return 1;
    return 0;
}

// Here a form without members excludes nothing, so the constrained mark that isPermitted consults
// plays no part.
int TRVNameState::isExcluded(const GeneralName& name) const
{
    SCOPE("isExcluded");
    for (const GeneralName* member : m_set->namesOfForm(name.selected()))
        if (patternMatches(name, *member))
            return 1;
    return 0;
}

void TRVNameState::unionWith(const GeneralSubtrees& subtrees)
{
    SCOPE("unionWith");
    // A union with "every name" is still every name; inserting would clear the flag and shrink the
    // set.
    if (m_set->isUnbounded())
        return;
    for (int i = 0; i < subtrees.get_child_count(); ++i) {
        m_set->insert(subtrees[i]->base);
        // Without this mark isPermitted would accept any name of the form, whatever members were
        // inserted.
        m_set->constrainForm(subtrees[i]->base.selected());
    }
}

void TRVNameState::intersectWith(const GeneralSubtrees& subtrees)
{
    SCOPE("intersectWith");
    if (m_set->isUnbounded()) {
        // The flag must go first, since unionWith returns at once on an unbounded set. The
        // intersection of every name with the subtrees is the subtrees themselves.
        m_set->clearUnbounded();
        unionWith(subtrees);
        return;
    }
    // Only the forms named by the subtrees are visited; members of other forms stay as they are.
    std::set<int> forms;
    for (int i = 0; i < subtrees.get_child_count(); ++i)
        forms.insert(subtrees[i]->base.selected());
    for (int form : forms) {
        std::vector<const GeneralName*> bases;
        for (int i = 0; i < subtrees.get_child_count(); ++i)
            if (subtrees[i]->base.selected() == form)
                bases.push_back(&subtrees[i]->base);
        // A form not constrained so far admits all its names, so the new bases become its members
        // unchanged.
        if (!m_set->isFormConstrained(form)) {
            m_set->replaceForm(form, bases);
            m_set->constrainForm(form);
            continue;
        }
        std::vector<const GeneralName*> kept;
        for (const GeneralName* member : m_set->namesOfForm(form))
            for (const GeneralName* base : bases) {
                if (liesWithin(*base, *member))
                    kept.push_back(base);
                else if (liesWithin(*member, *base))
                    kept.push_back(member);
            }
        // Some kept pointers refer to members of this set, which replaceForm copies before it
        // erases; repeated entries merge there.
        m_set->replaceForm(form, kept);
    }
}

// Both arguments must have the same form, because the matcher is chosen by the constraint alone
// and then reads that alternative from the name. The callers ensure this by taking members through
// namesOfForm.
int TRVNameState::patternMatches(const GeneralName& name, const GeneralName& constraint)
{
    SCOPE("patternMatches");
    switch (constraint.selected()) {
    case GeneralName::RFC822_NAME: return matchRFC822(name, constraint);
    case GeneralName::DNS_NAME: return matchDNS(name, constraint);
    case GeneralName::DIRECTORY_NAME: return matchDN(name, constraint);
    case GeneralName::URI: return matchURI(name, constraint);
    case GeneralName::IP_ADDRESS: return matchIPAddress(name, constraint);
    default:
        throw TRVVALException(kSource, __LINE__, TRV_ERR_NOT_SUPPORTED, "Unknown GeneralName constraint type.");
    }
}

// Returns 1 for equal text, the reverse of strncmp, and ignores letter case. It reads n bytes from
// both sides, so callers compare lengths first.
int TRVNameState::strnIA5cmp(const unsigned char* a, const unsigned char* b, size_t n)
{
    SCOPE("strnIA5cmp");
    // The object is only needed for its case mapping and is built once, on the first call.
    static const GeneralName letters;
    for (size_t i = 0; i < n; ++i)
        if (letters.toupper_IA5(a[i]) != letters.toupper_IA5(b[i]))
            return 0;
    return 1;
}

// A leading dot asks for a longer value with that ending: a.example (9 characters) matches
// .example (8), but example (7) does not. Without the dot the whole text must be equal.
int TRVNameState::matchPattern(const unsigned char* value, size_t valueLength, const unsigned char* constraint,
                               size_t constraintLength)
{
    SCOPE("matchPattern");
    if (constraintLength > 0 && constraint[0] == '.')
        return constraintLength < valueLength &&
               strnIA5cmp(value + (valueLength - constraintLength), constraint, constraintLength);
    return valueLength == constraintLength && strnIA5cmp(value, constraint, constraintLength);
}

int TRVNameState::matchRFC822(const GeneralName& name, const GeneralName& constraint)
{
    SCOPE("matchRFC822");
    const buffer_t n = ia5Text(name.rfc822Name.value());
    const buffer_t c = ia5Text(constraint.rfc822Name.value());
    // A constraint containing @ names one mailbox, so the complete address is compared instead of
    // the host.
    if (find(c, '@'))
        return n.length == c.length && strnIA5cmp(n.data, c.data, c.length);
    const unsigned char* at = find(n, '@');
    if (!at)
        return 0;
    const size_t i = static_cast<size_t>(at - n.data);
    // Rejects an address with nothing before or after the @.
    if (i == 0 || i + 1 >= n.length)
        return 0;
    // With 20 characters and the @ at index 3, the host is the 20 - 3 - 1 = 16 characters from
    // index 4.
    return matchPattern(at + 1, n.length - i - 1, c.data, c.length);
}

int TRVNameState::matchDNS(const GeneralName& name, const GeneralName& constraint)
{
    SCOPE("matchDNS");
    const buffer_t n = ia5Text(name.dNSName.value());
    const buffer_t c = ia5Text(constraint.dNSName.value());
    if (n.length == c.length)
        return strnIA5cmp(n.data, c.data, c.length);
    if (n.length < c.length)
        return 0;
    const size_t d = n.length - c.length;
    // The character before the matching tail must be a dot, so that whole labels are compared. For
    // a.example under example, d is 9 - 7 = 2 and index 1 holds the dot; badexample fails, and d >
    // 1 demands text before the dot.
    return d > 1 && n.data[d - 1] == '.' && strnIA5cmp(n.data + d, c.data, c.length);
}

// The constraint must equal the leading components of the name, so the order of components
// matters. An equal name matches, and a constraint without components matches every directory
// name.
int TRVNameState::matchDN(const GeneralName& name, const GeneralName& constraint)
{
    SCOPE("matchDN");
    const asn_x500name& n = name.directoryName.value();
    const asn_x500name& c = constraint.directoryName.value();
    if (n.get_child_count() < c.get_child_count())
        return 0;
    for (int i = 0; i < c.get_child_count(); ++i)
        if (!(*n[i] == *c[i]))
            return 0;
    return 1;
}

int TRVNameState::matchURI(const GeneralName& name, const GeneralName& constraint)
{
    SCOPE("matchURI");
    const buffer_t n = ia5Text(name.uniformResourceIdentifier.value());
    const buffer_t c = ia5Text(constraint.uniformResourceIdentifier.value());
    // A URI without a colon has no scheme to skip and matches no constraint.
    const unsigned char* colon = find(n, ':');
    if (!colon)
        return 0;
    const unsigned char* end = n.data + n.length;
    const unsigned char* host = colon + 1;
    while (host < end && *host == '/')
        ++host;
    const unsigned char* stop = host;
    // The host ends at a slash, a colon or the end of the text, so a port or path does not take
    // part in the comparison.
    while (stop < end && *stop != '/' && *stop != ':')
        ++stop;
    // A URI with no host text, such as one with three slashes before its path, would also stop the
    // scan at a later slash only if a path follows; an empty host matches nothing.
    if (stop == host)
        return 0;
    return matchPattern(host, static_cast<size_t>(stop - host), c.data, c.length);
}

int TRVNameState::matchIPAddress(const GeneralName& name, const GeneralName& constraint)
{
    SCOPE("matchIPAddress");
    const Words a = addressWords(name);
    const Words c = constraintWords(constraint);
    for (int i = 0; i < 4; ++i)
        if ((a.value[i] & c.mask[i]) != c.value[i])
            return 0;
    return 1;
}

// Compares two constraints of the same form, unlike patternMatches, which takes a certificate's
// name as its first argument. intersectWith calls it in both directions to find which one is
// narrower.
int TRVNameState::liesWithin(const GeneralName& inner, const GeneralName& outer)
{
    switch (outer.selected()) {
    case GeneralName::RFC822_NAME: {
        // A mailbox, a host or (leading ".") a domain within another.
        const buffer_t i = textOf(inner), o = textOf(outer);
        // Only the same mailbox can lie within a mailbox, so this case is settled before the inner
        // text is examined.
        if (find(o, '@'))
            return i.length == o.length && strnIA5cmp(i.data, o.data, o.length);
        // An inner mailbox can be treated as an ordinary mail name and tested against the outer
        // host or domain.
        if (find(i, '@'))
            return matchRFC822(inner, outer);
        return matchPattern(i.data, i.length, o.data, o.length);
    }
    case GeneralName::URI: {
        const buffer_t i = textOf(inner), o = textOf(outer);
        return matchPattern(i.data, i.length, o.data, o.length);
    }
    case GeneralName::IP_ADDRESS: {
        // A subnet within another: its mask covers the other's and its
        // base lies in the other's range.
        const Words i = constraintWords(inner), o = constraintWords(outer);
        // An inner mask 0xFFFF0000 contains all bits of an outer 0xFF000000, so it is the narrower
        // one; the inner base 0x0A010000 then masks to the outer value 0x0A000000.
        for (int k = 0; k < 4; ++k)
            if ((i.mask[k] & o.mask[k]) != o.mask[k] || (i.value[k] & o.mask[k]) != o.value[k])
                return 0;
        return 1;
    }
    default:
        if (!isSupportedForm(outer.selected()))
            throw TRVVALException(kSource, __LINE__, TRV_ERR_NOT_SUPPORTED, "Unknown GeneralName constraint type.");
        // DNS and directory constraints are written like names of their form, so the name matcher
        // also answers whether one contains the other.
        return patternMatches(inner, outer);
    }
}
