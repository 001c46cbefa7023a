/*
 * LDAPEntry: one directory entry as read from a search, a multimap from
 * attribute name to value buffers.  Its distinguished name is kept as a
 * text value under "dn".
 *
 * Names are looked up by attribute type: letters compare without regard to
 * case and the options behind the first ';' are ignored, so a request for
 * "cACertificate" finds the values that a server returns under
 * "cACertificate;binary" (RFC 4522).  Values under one type keep the order
 * in which they were added.
 */
#ifndef LDAPENTRY_H
#define LDAPENTRY_H

#include "trvbuffer.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class LDAPEntry {
public:
    LDAPEntry();
    ~LDAPEntry();
    LDAPEntry(const LDAPEntry&) = delete;
    LDAPEntry& operator=(const LDAPEntry&) = delete;

    // A null value adds nothing.  A length of 0 means text ending at its
    // zero byte, which is stored with the text and counted in its length.
    void addValue(const char* name, const unsigned char* value, size_t length);

    size_t countValues(const char* name) const;
    // The values under the name's type, in the order they were added; they
    // stay the entry's.
    std::vector<const TRVBuffer*> getValues(const char* name) const;

    // True when each of the first count bytes is a printable ASCII
    // character (space included); true for a count of 0 or less.
    static bool isPrintable(const unsigned char* bytes, long count);

private:
    struct TypeLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::multimap<std::string, TRVBuffer, TypeLess> m_values;
};

#endif
