// The validators of one open handle, kept from one validation to the next:
// making the PKIX and X.509 validators and their sources for every insert
// costs as much as a good part of the checks themselves.  A kept set holds
// no trust decision: each question its sources ask goes to the handle's
// kept issuers (trvkmissuercache.h), which answer for the table as it is
// at that moment, whichever handle changed it; the validators keep nothing
// from one search to the next but what their own certificate wrappers
// derive from a certificate's bytes.
//
// A set is used by one thread at a time: it is taken out of the idle list
// under the lock, bound to the caller's manager for the call and put back
// after it.  Sets end with the handle's cache, at close, before any
// plug-in is unloaded; at most MAX_IDLE wait.
#ifndef TRVKMKEPTVALIDATORS_H
#define TRVKMKEPTVALIDATORS_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class KMCMSIssuerCache;
class TRVASNCertificateContainer;
class TRVDBManager;
class x509_certificate;

class KMCMSKeptValidators {
public:
    static const size_t MAX_IDLE = 8;

    explicit KMCMSKeptValidators(KMCMSIssuerCache& cache);
    ~KMCMSKeptValidators();
    KMCMSKeptValidators(const KMCMSKeptValidators&) = delete;
    KMCMSKeptValidators& operator=(const KMCMSKeptValidators&) = delete;

    // The PKIX validator's code for the certificate, or the X.509
    // validator's where PKIX did not accept it, over the handle's kept
    // issuers read through manager.
    int validate(TRVDBManager& manager, const x509_certificate& certificate,
                 const TRVASNCertificateContainer* furtherCertificates);

private:
    struct Set;
    class Lease;

    std::unique_ptr<Set> take();
    void give(std::unique_ptr<Set> set);

    KMCMSIssuerCache& m_cache;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Set> > m_idle;
};

#endif
