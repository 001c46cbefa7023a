/*
 * LDAPSearchResults: the entries of a client's last search result, read
 * once into LDAPEntry objects that the results own.  A value that is
 * printable text is stored with a zero byte behind it (counted in its
 * length); any other value exactly as it came.
 */
#ifndef LDAPSEARCHRESULTS_H
#define LDAPSEARCHRESULTS_H

#include "ldapentry.h"

#include <memory>
#include <vector>

class LDAPClient;

class LDAPSearchResults {
public:
    // Empty results, filled with add.
    LDAPSearchResults();
    // A result without entries raises TRVException 0.
    explicit LDAPSearchResults(const LDAPClient& client);
    ~LDAPSearchResults();
    LDAPSearchResults(const LDAPSearchResults&) = delete;
    LDAPSearchResults& operator=(const LDAPSearchResults&) = delete;

    // The entry at the read position, which then advances; null at the end.
    LDAPEntry* next();
    void rewind();
    // Takes ownership of the entry and rewinds.
    void add(LDAPEntry* entry);
    void clear();

private:
    void read(const LDAPClient& client);

    std::vector<std::unique_ptr<LDAPEntry> > m_entries;
    size_t m_position;
};

#endif
