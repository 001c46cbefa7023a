// A table over FileDBStorage for the storage's tests: slots of a status,
// a record ID and a length-prefixed payload (then an empty label), the
// layout tests/data/dbfile/tablecheck.py writes too.  Records are kept by
// record ID; the positions are rebuilt whenever the storage asks.  Each
// operation is one transaction of the table's own log, as the manager
// makes each of its operations.
#ifndef TESTTABLE_H
#define TESTTABLE_H

#include "filedbstorage.h"

#include <map>
#include <string>

typedef std::map<uint32_t, std::string> Records;

class TestTable : public FileDBStorage {
public:
    static const unsigned char TYPE[8];

    TestTable(const TRVDBConnectInfo::FILE& settings, const std::string& path);
    ~TestTable() override;

    static void create(const TRVDBConnectInfo::FILE& settings, const std::string& path);

    uint32_t insert(const std::string& payload);
    void update(uint32_t id, const std::string& payload);
    void erase(uint32_t id);
    // Purges now; slots move, so the positions are rebuilt.
    void purgeNow();
    void checkpointNow() { getLog().checkpoint(); }
    // The live records as the file holds them now.
    Records records();

    TRVString getInstanceName() const override { return "TestTable"; }

protected:
    void validateMinorVersionNumber() override;
    void validateFileType() override;
    uint32_t buildIndexes() override;

private:
    void fill(FileDBBuffer& slot, uint32_t id, const std::string& payload);
    uint32_t slotSize(const std::string& payload) const { return 16 + static_cast<uint32_t>(payload.size()); }

    std::map<uint32_t, uint64_t> m_positions;
};

#endif
