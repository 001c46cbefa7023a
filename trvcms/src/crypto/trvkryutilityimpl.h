// What the units of TRVKRYUtility share: the source unit they report from,
// one way of turning failures into exceptions, and private-key encodings.
#ifndef TRVKRYUTILITYIMPL_H
#define TRVKRYUTILITYIMPL_H

#include "asn_object.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvkryexception.h"

#include <utility>

namespace trvkryutility {

constexpr char kSource[] = "trvcms/src/trvkryutility";

[[noreturn]] inline void raise(int line, int code, const char* message = "")
{
    throw TRVKRYException(kSource, line, code, message);
}

// An ASN.1 result code other than 0 becomes a TRVASNException carrying it.
inline void checkASN(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kSource, line, rc, "");
}

// The DER of a private key, written straight into storage that is wiped
// when released (no grown copy is left behind).
inline TRVBuffer sensitiveEncoding(const asn_object& object)
{
    buffer_t der(TRVASNUtility::DEFAULT_MEMORY_FUNCS, ASN_SENSITIVE);
    checkASN(object.write(der), __LINE__);
    return TRVBuffer(std::move(der));
}

}  // namespace trvkryutility

#endif
