// What the units of TRVKRYUtility share: the source unit they report from
// and one way of turning failures into exceptions.
#ifndef TRVKRYUTILITYIMPL_H
#define TRVKRYUTILITYIMPL_H

#include "trvasnexception.h"
#include "trvkryexception.h"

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

}  // namespace trvkryutility

#endif
