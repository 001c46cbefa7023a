/* TRVBASE for tests of the core's start-up failures.  Everything is
 * TRVBASE's own code except that creating a source lock fails (ENOMEM) at
 * the call whose number, counting from 1, TRVTEST_SRC_CREATE_FAILS_AT names. */
#include <errno.h>
#include <stdlib.h>

#define trv_src_create trvtest_base_src_create
#include "trvsrclock.c"
#undef trv_src_create

TRV_EXPORT int trv_src_create(void** lock, void* context);

int trv_src_create(void** lock, void* context)
{
    static int calls = 0;
    const char* failAt = getenv("TRVTEST_SRC_CREATE_FAILS_AT");
    if (failAt != NULL && ++calls == atoi(failAt))
        return ENOMEM;
    return trvtest_base_src_create(lock, context);
}
