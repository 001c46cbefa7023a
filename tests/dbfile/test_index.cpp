// The multi-valued index against a plain model (a list per key): every walk
// after every insert and erase of a plan gives the model's values in order.
#include "filedbindex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::pair<uint32_t, uint32_t>> Values;

FileDBIndexKey keyOf(const std::string& text)
{
    return FileDBIndexKey(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

Values walk(FileDBMultiIndex& index, const std::string& key)
{
    Values found;
    for (const FileDBIndexValue* value = index.find(keyOf(key)); value != nullptr; value = index.findNext())
        found.emplace_back(value->position, value->recordID);
    return found;
}

struct Step {
    bool insert;
    const char* key;
    uint32_t position;
    uint32_t recordID;
};

}  // namespace

TEST(MultiIndex, WalksInInsertionOrderThroughErases)
{
    const std::vector<std::vector<Step>> plans = {
        {{true, "a", 1, 1}, {false, "a", 1, 1}, {true, "a", 2, 2}},
        {{true, "a", 1, 1}, {true, "a", 2, 2}, {true, "a", 3, 3}, {false, "a", 1, 1}, {false, "a", 3, 3}},
        {{true, "a", 1, 1}, {true, "a", 2, 2}, {true, "a", 3, 3}, {false, "a", 2, 2}, {true, "a", 4, 4}},
        // Equal values: the first goes; a value never entered changes nothing.
        {{true, "a", 5, 5}, {true, "b", 5, 5}, {true, "a", 5, 5}, {false, "a", 5, 5}, {false, "a", 6, 6}},
        {{true, "a", 1, 1}, {false, "a", 1, 2}, {false, "a", 2, 1}, {false, "c", 1, 1}},
        {{true, "a", 1, 1}, {true, "a", 2, 2}, {false, "a", 1, 1}, {false, "a", 2, 2}, {true, "a", 3, 3}},
    };
    for (size_t p = 0; p < plans.size(); ++p) {
        FileDBMultiIndex index;
        std::map<std::string, Values> model;
        for (const Step& step : plans[p]) {
            const std::pair<uint32_t, uint32_t> value(step.position, step.recordID);
            Values& held = model[step.key];
            if (step.insert) {
                index.insert(keyOf(step.key), FileDBIndexValue {step.position, step.recordID});
                held.push_back(value);
            } else {
                index.erase(keyOf(step.key), FileDBIndexValue {step.position, step.recordID});
                for (auto at = held.begin(); at != held.end(); ++at)
                    if (*at == value) {
                        held.erase(at);
                        break;
                    }
            }
            for (const auto& key : {"a", "b", "c"})
                EXPECT_EQ(walk(index, key), model[key]) << "plan " << p << " key " << key;
        }
    }
}
