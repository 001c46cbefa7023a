// What the store's tests share: the software provider's factory, connect
// settings, a scratch directory, and the independent checker of the format.
#ifndef TABLECASE_H
#define TABLECASE_H

#include "filedbconnectsettings.h"
#include "scratchdir.h"
#include "testtable.h"
#include "trvdbexception.h"
#include "trvkryutility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tablecase {

inline FileDBConnectSettings settings(const std::string& password, unsigned char mode = FILEDB_ACCESS_UPDATE)
{
    return FileDBConnectSettings(r_buffer_t(reinterpret_cast<const unsigned char*>(password.data()), password.size()),
                                 mode, *TRVKRYUtility::getDefaultAlgorithmFactory());
}

// The code of the TRVDBException the call raises, 0 when it raises none.
inline int errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TRVException& e) {
        return e.getError();
    }
    return 0;
}

// tablecheck.py's verdict on both hashes of a file: 0 when right.
inline int check(const std::string& file, const std::string& password)
{
    const std::string command = std::string(TRV_PYTHON) + " " TRV_TEST_DATA_DIR "/dbfile/tablecheck.py verify '" +
                                file + "' '" + password + "' >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Opens of one file by this process while another process holds it: only
// two read-only opens go together.
struct LockCase {
    unsigned char held, here;
    int expected;
};

const LockCase LOCK_CASES[] = {
    {FILEDB_ACCESS_UPDATE, FILEDB_ACCESS_UPDATE, TRVDB_ERR_DB_OPEN_FAILED},
    {FILEDB_ACCESS_UPDATE, FILEDB_ACCESS_READONLY, TRVDB_ERR_DB_OPEN_FAILED},
    {FILEDB_ACCESS_READONLY, FILEDB_ACCESS_UPDATE, TRVDB_ERR_DB_OPEN_FAILED},
    {FILEDB_ACCESS_READONLY, FILEDB_ACCESS_READONLY, 0},
};

class TableTest : public ::testing::Test {
protected:
    TableTest() = default;
    explicit TableTest(const std::string& base) : dir_(base) {}
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    trvtest::ScratchDir dir_;
    std::string table() const { return dir_.file("keys.kdb"); }
};

}  // namespace tablecase

#endif
