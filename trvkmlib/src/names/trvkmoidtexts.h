// The dotted texts of the OBJECT IDENTIFIERs items name most (extensions,
// name attributes, key, signature and encryption algorithms), made once
// by the same display an item's text would use and found by the OID's
// contents octets, so that an item naming a known OID copies a text where
// it would print the arcs again.  Made once and never changed: any thread
// may look up in it.
#ifndef TRVKMOIDTEXTS_H
#define TRVKMOIDTEXTS_H

#include <cstddef>
#include <string>
#include <vector>

class KMCMSOIDTexts {
public:
    // Raises TRVASNException where a built-in OID cannot be displayed.
    KMCMSOIDTexts();
    KMCMSOIDTexts(const KMCMSOIDTexts&) = delete;
    KMCMSOIDTexts& operator=(const KMCMSOIDTexts&) = delete;

    // The process's table.
    static const KMCMSOIDTexts& known();

    // The dotted text of the OID of these contents octets, or null where
    // it is not among the known ones.
    const char* find(const unsigned char* contents, size_t length) const;

private:
    struct Entry {
        std::string contents;
        std::string dotted;
        // The next entry whose contents end in the same octet, or -1.
        int next;
    };

    void add(const unsigned long* arcs, unsigned count);

    std::vector<Entry> m_entries;
    // By the last contents octet, the first entry that ends in it, or -1.
    int m_first[256];
};

#endif
