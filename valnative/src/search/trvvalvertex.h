/*
 * TRVValVertex: one node of the chain search, a certificate under test (in
 * its wrapper, which owns it), the key identifier its authority key
 * identifier names, whether it is a trust anchor, and the candidate
 * issuers not yet tried, front first.  A wrapper the validator keeps from
 * one request to the next is shared instead, and never hands its
 * certificate away.
 */
#ifndef TRVVALVERTEX_H
#define TRVVALVERTEX_H

#include "trvbuffer.h"
#include "trvvalcert.h"

#include <deque>
#include <memory>

class TRVValVertex;

// The search path (front nearest the trust anchor) and the candidate
// lists: each deletes the vertices it still holds.
typedef std::deque<std::unique_ptr<TRVValVertex> > TRVValVertexList;

class TRVValVertex {
public:
    // Takes the wrapper (null raises TRVException 571002).
    TRVValVertex(TRVValCert* wrapper, bool isAnchor);
    // Shares a kept wrapper (null raises as above).
    TRVValVertex(std::shared_ptr<TRVValCert> wrapper, bool isAnchor);
    virtual ~TRVValVertex();
    TRVValVertex(const TRVValVertex&) = delete;
    TRVValVertex& operator=(const TRVValVertex&) = delete;

    // The front candidate, taken off the list; null when none is left.
    std::unique_ptr<TRVValVertex> getNextIssuer();
    void setPotentialIssuers(std::unique_ptr<TRVValVertexList> list);
    // 0 only when the candidate's subject key identifier differs from this
    // certificate's authority key identifier; an identifier that cannot be
    // read raises TRVASNException.
    int couldBeMyIssuer(const x509_certificate& candidate) const;
    void setAKIDEncoding();

    TRVValCert& getWrapper() const { return *m_wrapper; }
    bool isAnchor() const { return m_isAnchor; }
    bool isKept() const { return m_kept; }
    // The certificate for a chain handed out, the caller's to delete: taken
    // from a wrapper of this vertex alone, a copy from a kept one.
    x509_certificate* takeCertificate();

private:
    std::shared_ptr<TRVValCert> m_wrapper;
    bool m_kept;
    TRVBuffer m_authorityKeyId;
    std::unique_ptr<TRVValVertexList> m_candidates;
    bool m_isAnchor;
};

#endif
