/*
 * Walks a path from the trust anchor down and returns the first failing code, or 0. One state
 * object is filled with facts about the whole path before the walk, then handed to each
 * certificate's validate in turn. Tracing runs before and after the walk when its level is active,
 * and an exception from any of these steps is turned into a code at the end.
 */
#include "trvvalidatechain.h"

#include "trvasnutility.h"
#include "trvbuffer.h"
#include "trvexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvutility.h"
#include "trvvalexceptionmap.h"

#include <sstream>

namespace {

const char kSource[] = "valnative/src/trvvalidatechain";

TRVTrace* chainTrace()
{
    TRVTrace* trace = TRVTrace::getDefaultTrace();
    return trace && trace->isActive(TRVTRACE_VAL, TRVTRACE_VALCHAIN) ? trace : nullptr;
}

void serialText(std::ostream& out, const asn_integer& serial)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    // TRVBuffer is given an unsigned int length, so the cast would cut a longer value; it is
    // written as Bad, like one that cannot be read.
    if (serial.get_value(bytes, length) != 0 || length > 0xFFFFFFFFul) {
        out << "Bad";
        return;
    }
    out << TRVBuffer(static_cast<unsigned int>(length), bytes);
}

void tracePath(TRVTrace& trace, const std::vector<TRVValCert*>& path)
{
    std::ostringstream text;
    text << "Validating Chain:\n";
    for (size_t k = 0; k < path.size(); ++k) {
        const TBSCertificate& tbs = path[k]->getCertificate().tbsCertificate;
        text << "\tCert" << k + 1 << " DN:  " << TRVASNUtility::getRFC2253String(tbs.subject, 0).c_str() << "\n";
        text << "\tCert" << k + 1 << " S#:  ";
        serialText(text, tbs.serialNumber);
        text << "\n";
    }
    trace.write(kSource, __LINE__, TRVTRACE_VAL, TRVTRACE_VALCHAIN, text);
}

}  // namespace

int validateChain(const std::vector<TRVValCert*>& path, const TRVValCert::DataSources& crlSources,
                  const TRVKRYAlgorithmFactory* factory, TRVValSignerSearch* signers, bool revocation)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "validateChain");
    try {
        // Throws on an empty path, so path[0] below is reached only when it exists.
        TRVChainState state(static_cast<int64_t>(path.size()));
        // A pass of its own, because the state's counting methods look at positions below the
        // certificate under test.
        for (size_t k = 0; k < path.size(); ++k) {
            if (path[k]->isSelfIssued())
                state.setSelfIssued(static_cast<int64_t>(k) + 1);
            if (path[k]->hasExtension(TRVASNOID::PolicyConstraints))
                state.setHasPolicyConstraints();
        }
        state.setSignerSearch(signers);
        state.setChecksRevocation(revocation);
        if (TRVTrace* trace = chainTrace())
            tracePath(*trace, path);
        int rc = 0;
        size_t i = 0;
        const TRVValCert* issuer = path[0];
        for (; rc == 0 && i < path.size(); ++i) {
            state.setPosition(static_cast<int64_t>(i) + 1);
            rc = path[i]->validate(*issuer, state, crlSources, factory);
            issuer = path[i];
        }
        if (TRVTrace* trace = chainTrace()) {
            std::ostringstream text;
            // The loop still increments i after a failure, so i is then the failing certificate's
            // position counted from 1: a failure at index 1 leaves 2, traced as Cert2.
            if (rc != 0)
                text << "Cert" << i << " failed because: " << TRVUtility::getErrorString(rc).c_str();
            else
                text << "Certificate chain was successfully validated.";
            trace->write(kSource, __LINE__, TRVTRACE_VAL, TRVTRACE_VALCHAIN, text);
        }
        return rc;
    } catch (const TRVException& e) {
        return validationCodeOf(e);
    } catch (...) {
        return validationCodeOfUnknown();
    }
}
