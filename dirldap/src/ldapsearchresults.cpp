/*
 * Copies the entries of a client's search result into LDAPEntry objects and steps through them.
 * read counts the entries before it walks the libldap message, readEntry gathers the DN and
 * attributes of each, and next hands them out in order from m_position. The entries belong to this
 * object and no longer need the message once read.
 */
#include "ldapsearchresults.h"

#include "ldapclient.h"
#include "trvexception.h"

#include <string>

namespace {

const char kSource[] = "dirldap/src/ldapsearchresults";

// The attribute's values into the entry, text with its zero byte.
void addValues(LDAP* handle, LDAPMessage* message, const char* attribute, LDAPEntry& entry)
{
    berval** values = ldap_get_values_len(handle, message, attribute);
    for (berval** v = values; v != nullptr && *v != nullptr; ++v) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>((*v)->bv_val);
        const long length = static_cast<long>((*v)->bv_len);
        if (LDAPEntry::isPrintable(bytes, length)) {
            // The terminator is counted, so abc is stored as 4 bytes and an empty value as 1; a
            // length of 0 would make addValue measure the bytes itself.
            std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            entry.addValue(attribute, reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + 1);
        } else {
            entry.addValue(attribute, bytes, static_cast<size_t>(length));
        }
    }
    if (values != nullptr)
        ldap_value_free_len(values);
}

std::unique_ptr<LDAPEntry> readEntry(LDAP* handle, LDAPMessage* message)
{
    std::unique_ptr<LDAPEntry> entry(new LDAPEntry);
    if (char* dn = ldap_get_dn(handle, message)) {
        entry->addValue("dn", reinterpret_cast<const unsigned char*>(dn), 0);
        ldap_memfree(dn);
    }
    BerElement* position = nullptr;
    for (char* attribute = ldap_first_attribute(handle, message, &position); attribute != nullptr;
         attribute = ldap_next_attribute(handle, message, position)) {
        addValues(handle, message, attribute, *entry);
        ldap_memfree(attribute);
    }
    // The 0 frees only the BerElement, because its buffer belongs to the message.
    if (position != nullptr)
        ber_free(position, 0);
    return entry;
}

}  // namespace

LDAPSearchResults::LDAPSearchResults() : m_position(0) {}

LDAPSearchResults::LDAPSearchResults(const LDAPClient& client) : m_position(0)
{
    read(client);
}

LDAPSearchResults::~LDAPSearchResults()
{
    clear();
}

void LDAPSearchResults::read(const LDAPClient& client)
{
    LDAP* handle = client.getHandle();
    LDAPMessage* result = client.getResult();
    // libldap reads no result without its connection handle.
    const int count = handle != nullptr && result != nullptr ? ldap_count_entries(handle, result) : -1;
    // An empty result is an exception here, not an empty list, so callers check the search count
    // first.
    if (count == 0)
        throw TRVException(kSource, __LINE__, 0, "LDAPSearchResults: zero entries found.");
    if (count < 0)
        throw TRVException(kSource, __LINE__, 0,
                           (std::string("LDAPSearchResults: ") + client.getErrorText(0)).c_str());
    // Entries are appended; those from an earlier read stay until clear.
    for (LDAPMessage* m = ldap_first_entry(handle, result); m != nullptr; m = ldap_next_entry(handle, m))
        add(readEntry(handle, m).release());
    rewind();
}

// The entry stays owned by this object and is valid until clear or destruction; null marks the end
// until rewind.
LDAPEntry* LDAPSearchResults::next()
{
    return m_position < m_entries.size() ? m_entries[m_position++].get() : nullptr;
}

void LDAPSearchResults::rewind()
{
    m_position = 0;
}

void LDAPSearchResults::add(LDAPEntry* entry)
{
    m_entries.emplace_back(entry);
    rewind();
}

void LDAPSearchResults::clear()
{
    m_entries.clear();
    rewind();
}
