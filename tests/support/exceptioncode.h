// The outcome of a call that may raise a TRVException: its code (0 when it
// raises none) or its message (empty when it raises none).
#ifndef TRVTEST_EXCEPTIONCODE_H
#define TRVTEST_EXCEPTIONCODE_H

#include "trvexception.h"

#include <functional>
#include <string>

namespace trvtest {

inline int errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TRVException& e) {
        return e.getError();
    }
    return 0;
}

inline std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TRVException& e) {
        return e.getMessage().c_str();
    }
    return "";
}

}  // namespace trvtest

#endif
