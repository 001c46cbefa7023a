/*
 * The mutex-table handles the library takes for itself (the open-database
 * list's, the algorithm factory's, the key-ring file's and digest's): an
 * application that remade or destroyed one would pull a lock from under the
 * library, so TRVKM_CreateMutex and TRVKM_DestroyMutex refuse them.
 */
#ifndef TRVKMOWNMUTEX_H
#define TRVKMOWNMUTEX_H

// While one lives on a thread, the handles TRVKM_CreateMutexSem issues on
// that thread are the library's.
class KMOwnMutexHandles {
public:
    KMOwnMutexHandles();
    ~KMOwnMutexHandles();
    KMOwnMutexHandles(const KMOwnMutexHandles&) = delete;
    KMOwnMutexHandles& operator=(const KMOwnMutexHandles&) = delete;
};

#endif
