// A library built like a plug-in (hidden visibility) that raises the core's
// exceptions, so a test can show the core's callers catch them by class.
#include "trvkryexception.h"

extern "C" __attribute__((visibility("default"))) void trvtest_throw_kry(int code)
{
    throw TRVKRYException("krysoftware/src/plugin", 7, code, "thrown in a plug-in");
}
