/*
 * DBFileGlobal: the plug-in's registration.  The first instance in the
 * process registers the manager factory under "trvdbfile"; the last one
 * gone unregisters it and drops the file map.
 */
#ifndef DBFILEGLOBAL_H
#define DBFILEGLOBAL_H

#include <cstdint>

class DBFileGlobal {
public:
    DBFileGlobal();
    ~DBFileGlobal();

    static void init();
    static void fini();
    // args: a TRVDBConnectInfo::FILE; the new FileDBManager, owned by the
    // caller.
    static void* libraryFunction(void* args);

private:
    DBFileGlobal(const DBFileGlobal&) = delete;
    DBFileGlobal& operator=(const DBFileGlobal&) = delete;

    static int32_t s_instances;
};

#endif
