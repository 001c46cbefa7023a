/*
 * Adds to a shared counter atomically and returns its previous value.
 */
#include "trvatomic.h"

int32_t trv_atomic_swap(int32_t* value, int32_t delta)
{
    return __atomic_fetch_add(value, delta, __ATOMIC_SEQ_CST);
}
