/*
 * Preloaded into a test program: while armed, every block given back to
 * the C library (free, or the old block of a realloc that moves) is held
 * back instead, as it was when it went; a scan then searches the held
 * blocks for a secret and gives them back for good.  Memory freed inside
 * libcrypto or the C++ runtime is seen too, which an allocator hook of the
 * toolkit's own cannot see.
 */
#define _GNU_SOURCE
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern void __libc_free(void* block);
extern void* __libc_malloc(size_t size);
extern void* __libc_realloc(void* block, size_t size);

#define HELD_MAX (1u << 22)

static void* held[HELD_MAX];
static size_t heldCount = 0;
static int armed = 0;
static int overflowed = 0;
static volatile int lock = 0;

static void take(void) { while (__atomic_test_and_set(&lock, __ATOMIC_ACQUIRE)) {} }
static void give(void) { __atomic_clear(&lock, __ATOMIC_RELEASE); }

/* 1 when the block is held back. */
static int hold(void* block)
{
    int kept = 0;
    take();
    if (armed) {
        if (heldCount < HELD_MAX) {
            held[heldCount++] = block;
            kept = 1;
        } else {
            overflowed = 1;
        }
    }
    give();
    return kept;
}

void free(void* block)
{
    if (block != NULL && !hold(block))
        __libc_free(block);
}

void* realloc(void* block, size_t size)
{
    if (block == NULL || !__atomic_load_n(&armed, __ATOMIC_RELAXED))
        return __libc_realloc(block, size);
    if (size == 0) {
        /* As the C library does: the block goes, nothing comes back. */
        free(block);
        return NULL;
    }
    const size_t old = malloc_usable_size(block);
    void* moved = __libc_malloc(size);
    if (moved == NULL)
        return NULL;
    memcpy(moved, block, old < size ? old : size);
    free(block);
    return moved;
}

/* Starts holding back. */
void trvtest_freescan_arm(void)
{
    take();
    armed = 1;
    overflowed = 0;
    give();
}

/* Stops holding back; what is held stays for the scan. */
void trvtest_freescan_pause(void)
{
    take();
    armed = 0;
    give();
}

/* The held blocks that contain any of the needles, -1 when too many were
 * freed to hold them all; every held block is given back. */
long trvtest_freescan_scan(const unsigned char* const* needles, const size_t* lengths, size_t count)
{
    take();
    armed = 0;
    long found = overflowed ? -1 : 0;
    for (size_t i = 0; i < heldCount; ++i) {
        const size_t size = malloc_usable_size(held[i]);
        for (size_t n = 0; n < count && found >= 0; ++n) {
            if (lengths[n] > 0 && memmem(held[i], size, needles[n], lengths[n]) != NULL) {
                ++found;
                break;
            }
        }
        __libc_free(held[i]);
    }
    heldCount = 0;
    overflowed = 0;
    give();
    return found;
}
