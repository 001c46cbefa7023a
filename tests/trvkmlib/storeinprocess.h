// The file store's manager built into a test program (linked with
// trvstoreobjects), registered under the store's key before connectDB
// could load the plug-in.
#ifndef TESTS_TRVKMLIB_STOREINPROCESS_H
#define TESTS_TRVKMLIB_STOREINPROCESS_H

#include "filedbmanager.h"
#include "trvlibrarymanager.h"

#include <gtest/gtest.h>

namespace kmtest {

inline void* makeFileDBManager(void* argument)
{
    const auto* info = static_cast<const TRVDBConnectInfo::OBJECT*>(argument);
    return new FileDBManager(*static_cast<const TRVDBConnectInfo::FILE*>(info));
}

inline void useStoreInProcess()
{
    static const bool registered = [] {
        TRVLibraryManager::addLibEntry("trvdbfile", makeFileDBManager);
        return true;
    }();
    ASSERT_TRUE(registered);
}

}  // namespace kmtest

#endif
