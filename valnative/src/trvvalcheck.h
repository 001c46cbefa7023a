/*
 * TRVValCheck: what the validator's units share at the ASN.1 runtime's
 * boundary.  Each unit holds one under its own source name and passes the
 * runtime's result codes through it, so a failure becomes the
 * TRVASNException that names the unit and line, and the exception map
 * gives the request its result code from that one place.  trace writes an
 * exception that a unit catches and handles to the default trace, under the
 * validator's component, so the trace still shows what was turned aside.
 */
#ifndef TRVVALCHECK_H
#define TRVVALCHECK_H

#include "asn_oid.h"
#include "trvasnexception.h"
#include "trvexception.h"
#include "trvtrace.h"

#include <string>

class TRVValCheck {
public:
    explicit constexpr TRVValCheck(const char* source) : m_source(source) {}

    void operator()(int rc, int line) const
    {
        if (rc != 0)
            throw TRVASNException(m_source, line, rc, "");
    }

    // The identifier's contents octets: equal identifiers, equal keys.
    // Read into room on the stack for any usual identifier, as keys are
    // made for every extension and signature checked.
    std::string identifierKey(const asn_oid& id, int line) const
    {
        unsigned char room[32];
        buffer_t contents(room, sizeof room, ASN_ORDINARY);
        (*this)(id.get_value(contents), line);
        return std::string(reinterpret_cast<const char*>(contents.data), contents.length);
    }

    static void trace(const TRVException& e)
    {
        if (TRVTrace* trace = TRVTrace::getDefaultTrace())
            e.trace(TRVTRACE_VAL, *trace);
    }

private:
    const char* m_source;
};

#endif
