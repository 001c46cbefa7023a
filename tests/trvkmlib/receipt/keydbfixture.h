// A fresh key database on the real file store for each test, with what the
// receipt tests read and write behind the interface.
#ifndef TESTS_TRVKMLIB_RECEIPT_KEYDBFIXTURE_H
#define TESTS_TRVKMLIB_RECEIPT_KEYDBFIXTURE_H

#include "commandrunner.h"
#include "scratchdir.h"
#include "trvkm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TRVDBManager;

namespace receipt {

// A fixture file of tests/data/trvkmlib/receipt.
Bytes data(const std::string& name);

// A key record as the tests look at it.
struct Row {
    unsigned int recordID = 0;
    std::string label;
    bool trusted = false;
    bool isDefault = false;  // the default flag as it counts
    Bytes certificate;
    Bytes privateKey;  // EncryptedPrivateKeyInfo DER, empty for none
    long flags = 0;

    bool operator==(const Row& other) const
    {
        return recordID == other.recordID && label == other.label && trusted == other.trusted &&
               isDefault == other.isDefault && certificate == other.certificate && privateKey == other.privateKey &&
               flags == other.flags;
    }
};

// The rows of the label, null for none.
const Row* rowOf(const std::vector<Row>& rows, const std::string& label);

class KeyDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TRVDBManager& manager();
    // Every key record in the table's order.
    std::vector<Row> rows();
    // The number of pending requests.
    unsigned int pendingRequests();
    // Stores a record as it stands, without validation.
    void insertRecord(const Bytes& certificate, const Bytes& privateKey, const std::string& label, long flags);

    static const char* password() { return "receipt pw 1"; }

    trvtest::ScratchDir dir;
    TRVKM_DB_HANDLE handle = 0;
};

}  // namespace receipt

#endif
