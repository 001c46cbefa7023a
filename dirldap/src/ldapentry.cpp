/*
 * Stores a directory entry's values under their attribute names, several to a name, and hands out
 * pointers to them.
 */
#include "ldapentry.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The attribute type of a name: what stands before its options.
size_t typeLength(const std::string& name)
{
    const size_t semicolon = name.find(';');
    return semicolon == std::string::npos ? name.size() : semicolon;
}

}  // namespace

// Compares types without case or options, so userCertificate and USERCERTIFICATE;binary are equal:
// both types have length 15 and no letter differs.
bool LDAPEntry::TypeLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t na = typeLength(a);
    const size_t nb = typeLength(b);
    for (size_t i = 0; i < na && i < nb; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return na < nb;
}

LDAPEntry::LDAPEntry() {}

LDAPEntry::~LDAPEntry() {}

void LDAPEntry::addValue(const char* name, const unsigned char* value, size_t length)
{
    if (name == nullptr || value == nullptr)
        return;
    // Zero means zero-terminated text to be measured; the + 1 keeps the terminator in the stored
    // value.
    if (length == 0)
        length = std::strlen(reinterpret_cast<const char*>(value)) + 1;
    if (length > UINT32_MAX)
        return;  // no buffer holds it; no directory message is that long
    m_values.emplace(name, TRVBuffer(static_cast<unsigned int>(length), value));
}

size_t LDAPEntry::countValues(const char* name) const
{
    return name != nullptr ? m_values.count(name) : 0;
}

// The pointers refer to buffers inside the entry and must not outlive it. An unknown name gives an
// empty list.
std::vector<const TRVBuffer*> LDAPEntry::getValues(const char* name) const
{
    std::vector<const TRVBuffer*> values;
    if (name == nullptr)
        return values;
    auto range = m_values.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(&it->second);
    return values;
}

bool LDAPEntry::isPrintable(const unsigned char* bytes, long count)
{
    // A count of zero or less yields true. The 0x80 test keeps high bytes unprintable in every
    // locale.
    for (long i = 0; i < count; ++i)
        if (bytes[i] >= 0x80 || !std::isprint(bytes[i]))
            return false;
    return true;
}
