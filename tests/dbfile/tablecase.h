// What the store's tests share: the software provider's factory, connect
// information, a scratch directory, and the independent checker of the format.
#ifndef TABLECASE_H
#define TABLECASE_H

#include "trvdbconnectinfo.h"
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

typedef TRVDBConnectInfo::AccessMode Mode;
const Mode READONLY = TRVDBConnectInfo::ACCESSMODE_READONLY;
const Mode UPDATE = TRVDBConnectInfo::ACCESSMODE_UPDATE;

// Connect information of one table with the password; the name and the
// extensions are the manager's business, not the storage's.
inline TRVDBConnectInfo::FILE settings(const std::string& password, Mode mode = UPDATE,
                                       const TRVKRYAlgorithmFactory* factory = nullptr)
{
    return TRVDBConnectInfo::FILE(TRVConstString("keys"),
                                  r_buffer_t(reinterpret_cast<const unsigned char*>(password.data()), password.size()),
                                  TRVDBConnectInfo::CONNECTTYPE_OPEN, mode, factory, TRVConstString(".kdb"),
                                  TRVConstString(".rdb"), TRVConstString(".crl"));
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
    Mode held, here;
    int expected;
};

const LockCase LOCK_CASES[] = {
    {UPDATE, UPDATE, TRVDB_ERR_DB_OPEN_FAILED},
    {UPDATE, READONLY, TRVDB_ERR_DB_OPEN_FAILED},
    {READONLY, UPDATE, TRVDB_ERR_DB_OPEN_FAILED},
    {READONLY, READONLY, 0},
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
