// The trusted issuers an open handle's validations found, kept by subject
// as DER so that the next insert under the same CA neither reads, decodes
// nor re-checks its record.  What is kept for a subject belongs to one
// change count of the key table and one count of records under that
// subject: a record changed, removed or rolled back moves the first, one
// appended under the subject the second, and either drops what was kept.
// Safe on any number of threads; bounded in subjects.
#ifndef TRVKMISSUERCACHE_H
#define TRVKMISSUERCACHE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TRVASNCertificateContainer;
class TRVDBManager;
class TRVKRYAlgorithmFactory;
class asn_x500name;

class KMCMSIssuerCache {
public:
    static const size_t MAX_SUBJECTS = 1024;

    KMCMSIssuerCache() = default;
    KMCMSIssuerCache(const KMCMSIssuerCache&) = delete;
    KMCMSIssuerCache& operator=(const KMCMSIssuerCache&) = delete;

    // New copies of the database's trusted certificates whose subject is
    // the name (the self-signed ones alone when asked), owned by the
    // caller: what the key table's own query gives.  Null when the manager
    // keeps no change count; the caller then asks the table itself.
    TRVASNCertificateContainer* trusted(TRVDBManager& manager, const asn_x500name& subject, bool selfSignedOnly,
                                        const TRVKRYAlgorithmFactory* factory);

private:
    struct Kept {
        std::vector<unsigned char> der;
        int selfSigned;  // -1 until first asked
    };
    struct Subject {
        unsigned int records;
        std::vector<Kept> trusted;
    };

    static Subject read(TRVDBManager& manager, const asn_x500name& subject, unsigned int records);
    TRVASNCertificateContainer* copies(Subject& kept, bool selfSignedOnly, const TRVKRYAlgorithmFactory* factory);

    std::mutex m_mutex;
    std::unordered_map<std::string, Subject> m_subjects;
    uint64_t m_changes = 0;
};

#endif
