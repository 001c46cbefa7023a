// What the request tests share: a key database on the real file store in a
// scratch directory, and the fixtures of tests/data/trvkmlib.
#ifndef TESTS_TRVKMLIB_REQUESTS_REQUESTTEST_H
#define TESTS_TRVKMLIB_REQUESTS_REQUESTTEST_H

#include "asnbytes.h"
#include "fixturefile.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "trvasnlabelstring.h"
#include "trvasnutility.h"
#include "trvkm.h"
#include "trvkmrequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace requesttest {

using fixture::Bytes;

inline Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

using trvtest::derOf;
using trvtest::decoded;

// A label as the library makes them (asn_objects are not copied).
struct Label : TRVASNLabelString {
    explicit Label(const char* text) { KMCMS_ConvertToTRVASNLabelString(text, *this); }
};

// A database "keys.kdb" open in a scratch directory.
class OnTheFileStore : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "req pass 7";

    void SetUp() override
    {
        if (!trvtest::fileStoreLoads())
            GTEST_SKIP() << "needs the file store plug-in (libtrvstore.so answering connectDB)";
        ASSERT_EQ(TRVKM_Init(), 0);
        ASSERT_FALSE(dir.path().empty());
        keyDb = dir.file("keys.kdb");
        ASSERT_EQ(TRVKM_CreateNewKeyDb(keyDb.c_str(), kPassword, 0, &handle), 0);
    }
    void TearDown() override
    {
        if (handle != 0)
            TRVKM_CloseKeyDb(handle);
    }

    void reopen()
    {
        ASSERT_EQ(TRVKM_CloseKeyDb(handle), 0);
        handle = 0;
        ASSERT_EQ(TRVKM_OpenKeyDb(keyDb.c_str(), kPassword, &handle), 0);
    }

    trvtest::ScratchDir dir;
    std::string keyDb;
    TRVKM_DB_HANDLE handle = 0;
};

}  // namespace requesttest

#endif
