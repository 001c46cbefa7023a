/*
 * TRVValKeptWrappers: the wrappers a validator keeps from one request to
 * the next for certificates its sources lend (a key database's trusted
 * CAs, met by every request that validates a certificate one of them
 * issued), so that each CA's extensions are sorted, its key converted and
 * its verification objects made once rather than for every request.
 *
 * A wrapper is kept by the certificate's exact DER (identifier and
 * contents octets) over a copy of its own, and is made on the second
 * request that meets those bytes: a validator that answers one request
 * keeps nothing.  What a wrapper holds comes from the certificate's bytes
 * alone; whether the certificate is trusted, current or revoked is asked
 * of the sources by every request, so a kept wrapper never carries an
 * answer from one request to the next.  Bounded; a validator, and with it
 * this object, answers one request at a time.
 */
#ifndef TRVVALKEPTWRAPPERS_H
#define TRVVALKEPTWRAPPERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class TRVValCert;
class x509_certificate;

class TRVValKeptWrappers {
public:
    static const size_t MAX_KEPT = 16;
    static const size_t MAX_SEEN = 256;

    typedef std::function<TRVValCert*(x509_certificate*)> Maker;

    // Certificates met from here on are met by a new request.
    void nextRequest() { ++m_request; }
    // The wrapper kept for the certificate whose DER bytes are given, made
    // by make over a copy of it when an earlier request met the same
    // bytes; null where none is kept (a first meeting, a copy that cannot
    // be made).
    std::shared_ptr<TRVValCert> find(const std::string& bytes, const x509_certificate& certificate,
                                     const Maker& make);
    // What find last answered, when it was asked in this request for this
    // very certificate object, still holding the same encoding: a trust
    // point and a chain source over one database lend the same object, and
    // it is looked up once rather than by its bytes again.
    bool answered(const x509_certificate& certificate, std::shared_ptr<TRVValCert>& wrapper) const;

private:
    static std::shared_ptr<TRVValCert> made(const x509_certificate& certificate, const Maker& make);
    std::shared_ptr<TRVValCert> noted(const x509_certificate& certificate, std::shared_ptr<TRVValCert> wrapper);

    // The object find was last asked for, its kept encoding's place, and
    // the answer.
    struct Last {
        const x509_certificate* certificate = nullptr;
        const unsigned char* encoding = nullptr;
        size_t length = 0;
        uint64_t request = 0;
        std::shared_ptr<TRVValCert> wrapper;
    };
    Last m_last;

    uint64_t m_request = 0;
    std::unordered_map<std::string, uint64_t> m_seen;  // bytes, the request that first met them
    std::unordered_map<std::string, std::shared_ptr<TRVValCert> > m_kept;
};

#endif
