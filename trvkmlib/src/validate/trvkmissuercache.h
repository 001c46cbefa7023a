// The trusted issuers an open handle's validations found, kept by subject
// as DER with whether each is self-signed, so that the next insert under
// the same CA neither reads its record nor re-checks its signature.  What
// is kept for a subject belongs to one change count of the key table and
// one count of records under that subject: a record changed, removed or
// rolled back, or a header written (a password change), moves the first,
// one appended under the subject the second, and either drops what was
// kept.  An append under another subject moves neither, so a run of
// inserts under one CA keeps finding it.  Where the table's slot count has
// not moved either since a subject was last counted, nothing at all
// changed and the entry stands without counting again (the questions of
// one validation); where it has, the subject is counted by the store's
// index key kept with its entry, derived once when the entry was made.
//
// A subject's entry is handed out whole and shared, and never changes; an
// entry replaced here stays alive for whoever still holds it.  It holds
// bytes, not decoded certificates: reading a decoded certificate updates
// its encoding state, so one is never shared between threads.  The copies
// an entry is decoded into are kept per thread instead (the trust-point
// and certificate sources of one validation, and the validations after it
// on that thread, share them).  Safe on any number of threads; bounded in
// subjects and in decoded copies.
//
// The cache also owns the handle's kept validators, which read through it
// and end before it.
#ifndef TRVKMISSUERCACHE_H
#define TRVKMISSUERCACHE_H

#include "trvkmkeptvalidators.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class TRVDBManager;
class TRVKRYAlgorithmFactory;
class asn_x500name;
class x509_certificate;

class KMCMSIssuerCache {
public:
    static const size_t MAX_SUBJECTS = 1024;
    static const size_t MAX_DECODED = 32;

    struct Certificate {
        std::vector<unsigned char> der;
        bool selfSigned;
    };
    // The database's trusted certificates of one subject.
    struct Trusted {
        unsigned int records = 0;
        std::vector<Certificate> certificates;
    };
    // An entry's certificates decoded, in its order, for one thread.
    struct Decoded {
        std::vector<std::shared_ptr<x509_certificate> > certificates;
    };

    KMCMSIssuerCache() : m_validators(*this) {}
    KMCMSIssuerCache(const KMCMSIssuerCache&) = delete;
    KMCMSIssuerCache& operator=(const KMCMSIssuerCache&) = delete;

    // The trusted records whose subject is the name, as the key table
    // holds them now.  Null when the manager keeps no change count; the
    // caller then asks the table itself.
    std::shared_ptr<const Trusted> trusted(TRVDBManager& manager, const asn_x500name& subject,
                                           const TRVKRYAlgorithmFactory* factory);
    // The entry's certificates decoded for the calling thread alone, made
    // on its first question; they stay valid for as long as they are held.
    std::shared_ptr<const Decoded> decodedForThisThread(const std::shared_ptr<const Trusted>& entry);
    KMCMSKeptValidators& validators() { return m_validators; }

private:
    static unsigned int countOf(TRVDBManager& manager, const asn_x500name& subject, const std::string& indexKey);
    static std::string indexKeyOf(TRVDBManager& manager, const asn_x500name& subject);
    static std::shared_ptr<const Trusted> read(TRVDBManager& manager, const asn_x500name& subject,
                                               unsigned int records, const TRVKRYAlgorithmFactory* factory);

    std::mutex m_mutex;
    struct Entry {
        std::shared_ptr<const Trusted> trusted;
        bool counted;       // appends holds the slot count it was counted at
        uint64_t appends;
        std::string indexKey;  // the store's key of the subject; empty if it keeps none
    };

    std::unordered_map<std::string, Entry> m_subjects;
    uint64_t m_changes = 0;
    // Each held with its entry, so that the entry's address names no other
    // while it is here.
    struct Lent {
        std::shared_ptr<const Trusted> entry;
        std::thread::id thread;
        std::shared_ptr<const Decoded> decoded;
    };
    std::deque<Lent> m_decoded;
    // Last, so that the validators and what they hold end first.
    KMCMSKeptValidators m_validators;
};

#endif
