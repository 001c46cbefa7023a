// The master index against plain models (std::map for the record IDs and
// unique keys, std::multimap for the multi-valued key, whose equal keys keep
// their insertion order): random plans of inserts, updates and erases, some
// entered as an open enters them (with every index filled as it goes, or
// none built until first used), the lookups compared as the plan runs.  The plans crowd a weak hash, grow the tables
// past several sizes and erase enough to compact the entries many times.
#include "filedbmasterindex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct TwoByOne {
    struct Fields {
        uint32_t recordID;
    };
    static const unsigned UNIQUE = 2;
    static const unsigned MULTI = 1;
    static const char SOURCE[];
    static const int DUPLICATE_CODES[UNIQUE];
};
const char TwoByOne::SOURCE[] = "test_index";
const int TwoByOne::DUPLICATE_CODES[TwoByOne::UNIQUE] = {101, 102};

// Four homes for every key: each probe run is long, each erase shifts.
struct CrowdedHash {
    size_t operator()(const FileDBIndexKey& key) const { return key.size() == 0 ? 0 : key.data()[key.size() - 1] & 3; }
};

FileDBIndexKey keyOf(const std::string& text)
{
    return FileDBIndexKey(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Some keys longer than a key holds in place.
std::string keyText(char kind, unsigned n)
{
    return std::string(n % 3 == 0 ? 30 : 1, kind) + std::to_string(n);
}

struct Plan {
    const char* name;
    unsigned opened;      // records entered before any index is built
    unsigned steps;       // inserts, updates and erases after that
    unsigned eraseShare;  // percent of steps that erase
    unsigned keySpace;    // of each unique key; a quarter of it for the multi key
    bool eager;           // every index filled by the open's inserts
};

struct Record {
    uint32_t position;
    std::string unique[2];
    std::string multi;
};

template <class Hash>
class ModelCheck {
public:
    ModelCheck(const Plan& plan, unsigned seed) : m_plan(plan), m_random(seed) {}

    void run()
    {
        if (m_plan.eager)
            m_index.reserveEveryIndex(m_plan.opened);
        for (unsigned n = 0; n < m_plan.opened; ++n)
            if (!enter(false) && n % 4 == 0)
                eraseOne();
        for (unsigned n = 0; n < m_plan.steps; ++n) {
            const unsigned roll = draw(100);
            if (roll < m_plan.eraseShare)
                eraseOne();
            else if (roll < m_plan.eraseShare + 10)
                updateOne();
            else
                enter(true);
            if (n % (1 + m_plan.keySpace / 100) == 0 || n + 1 == m_plan.steps)
                compare(n);
            if (::testing::Test::HasFailure())
                return;
        }
    }

private:
    typedef FileDBMasterIndex<TwoByOne, Hash> Index;

    unsigned draw(unsigned below) { return std::uniform_int_distribution<unsigned>(0, below - 1)(m_random); }

    typename Index::Keys keysFor(uint32_t recordID, const Record& record) const
    {
        typename Index::Keys keys;
        keys.recordID = recordID;
        keys.unique[0] = keyOf(record.unique[0]);
        keys.unique[1] = keyOf(record.unique[1]);
        keys.multi[0] = keyOf(record.multi);
        return keys;
    }

    Record drawRecord()
    {
        Record record;
        record.position = draw(1u << 30);
        record.unique[0] = keyText('l', draw(m_plan.keySpace));
        record.unique[1] = keyText('d', draw(m_plan.keySpace));
        record.multi = keyText('s', draw(m_plan.keySpace / 4 + 1));
        return record;
    }

    bool clashes(const Record& record) const
    {
        return m_unique[0].count(record.unique[0]) != 0 || m_unique[1].count(record.unique[1]) != 0;
    }

    // As an insert enters a record (checked first) or as an open does.
    bool enter(bool checked)
    {
        Record record = drawRecord();
        uint32_t recordID = m_nextID;
        // A damaged file's second slot of one record ID replaces the first.
        const bool again = !checked && !m_records.empty() && draw(10) == 0;
        if (again)
            recordID = pickLive();
        else
            m_nextID += 1 + draw(3);
        if (again) {
            remove(recordID);
            if (clashes(record))
                record.unique[0] = record.unique[1] = "again " + std::to_string(m_nextID++);
        }
        if (clashes(record)) {
            if (checked) {
                EXPECT_THROW(m_index.uniqueKeyIntegrityCheck(keysFor(recordID, record)), TRVDBException);
            }
            return false;
        }
        if (checked)
            m_index.uniqueKeyIntegrityCheck(keysFor(recordID, record));
        m_index.insert(record.position, keysFor(recordID, record));
        add(recordID, record);
        return true;
    }

    void add(uint32_t recordID, const Record& record)
    {
        m_records[recordID] = record;
        m_unique[0][record.unique[0]] = recordID;
        m_unique[1][record.unique[1]] = recordID;
        m_multi.emplace(record.multi, recordID);
    }

    void remove(uint32_t recordID)
    {
        const Record& record = m_records.at(recordID);
        m_unique[0].erase(record.unique[0]);
        m_unique[1].erase(record.unique[1]);
        for (auto at = m_multi.lower_bound(record.multi); at != m_multi.upper_bound(record.multi); ++at)
            if (at->second == recordID) {
                m_multi.erase(at);
                break;
            }
        m_records.erase(recordID);
    }

    uint32_t pickLive()
    {
        auto at = m_records.lower_bound(draw(m_nextID));
        return at == m_records.end() ? m_records.begin()->first : at->first;
    }

    void eraseOne()
    {
        if (m_records.empty())
            return;
        const uint32_t recordID = pickLive();
        m_index.erase(recordID, *m_index.find(recordID));
        remove(recordID);
    }

    // As an update does: out of every index, back in at the end.
    void updateOne()
    {
        if (m_records.empty())
            return;
        const uint32_t recordID = pickLive();
        Record record = drawRecord();
        record.unique[0] = m_records.at(recordID).unique[0];
        remove(recordID);
        if (clashes(record))
            record.unique[1] = "u" + std::to_string(recordID);
        m_index.erase(recordID, *m_index.find(recordID));
        m_index.insert(record.position, keysFor(recordID, record));
        add(recordID, record);
    }

    void compare(unsigned step)
    {
        for (unsigned n = 0; n < m_plan.keySpace; ++n)
            for (unsigned i = 0; i < 2; ++i) {
                const std::string text = keyText(i == 0 ? 'l' : 'd', n);
                const auto held = m_unique[i].find(text);
                const auto* entry = m_index.findUnique(i, keyOf(text));
                ASSERT_EQ(entry == nullptr, held == m_unique[i].end()) << step << " unique " << i << " " << text;
                if (entry != nullptr) {
                    ASSERT_EQ(entry->recordID, held->second) << step << " " << text;
                    ASSERT_EQ(entry->position, m_records.at(held->second).position) << step << " " << text;
                }
            }
        for (unsigned n = 0; n <= m_plan.keySpace / 4; ++n) {
            const std::string text = keyText('s', n);
            std::vector<uint32_t> expected;
            for (auto at = m_multi.lower_bound(text); at != m_multi.upper_bound(text); ++at)
                expected.push_back(at->second);
            ASSERT_EQ(m_index.findMulti(0, keyOf(text)), expected) << step << " multi " << text;
            ASSERT_EQ(m_index.countMulti(0, keyOf(text)), expected.size()) << step << " multi " << text;
        }
        for (uint32_t recordID = 0; recordID < m_nextID; ++recordID) {
            const auto held = m_records.find(recordID);
            const auto* entry = m_index.find(recordID);
            ASSERT_EQ(entry == nullptr, held == m_records.end()) << step << " record " << recordID;
            if (entry != nullptr) {
                ASSERT_EQ(entry->position, held->second.position) << step << " record " << recordID;
            }
        }
    }

    const Plan m_plan;
    std::mt19937 m_random;
    Index m_index;
    uint32_t m_nextID = 1;
    std::map<uint32_t, Record> m_records;
    std::map<std::string, uint32_t> m_unique[2];
    std::multimap<std::string, uint32_t> m_multi;
};

const Plan PLANS[] = {
    {"inserts only, past several sizes", 0, 3000, 0, 4000, false},
    {"opened, then mixed", 1500, 600, 30, 2000, false},
    {"opened with every index, then mixed", 1500, 600, 30, 2000, true},
    {"erase-heavy, compacting often", 400, 1500, 55, 600, false},
    {"few keys, many values each", 100, 800, 40, 40, true},
};

}  // namespace

TEST(MasterIndex, MatchesModelsThroughPlans)
{
    for (const Plan& plan : PLANS) {
        SCOPED_TRACE(plan.name);
        ModelCheck<FileDBIndexKey::Hash>(plan, 33).run();
    }
}

TEST(MasterIndex, MatchesModelsWithCrowdedHash)
{
    const Plan crowded[] = {
        {"crowded, mixed", 200, 400, 35, 300, false},
        {"crowded, erase-heavy, every index at open", 150, 500, 55, 160, true},
    };
    for (const Plan& plan : crowded) {
        SCOPED_TRACE(plan.name);
        ModelCheck<CrowdedHash>(plan, 7).run();
    }
}
