// Durability: the plans of the crash tests again, each child stopped by a
// power cut (powercut.h) in place of a kill, so that what was not synced
// is lost (all of it, or any part of it).  Whatever step the power goes
// at, the table opens with the password of the last committed change and
// holds exactly the records committed before it; and at every step the
// order of log writes, log sync, table writes and table sync holds.
//
// TRV_DBFILE_CUT_POINTS sets the number of random cuts (scripts/ runs many
// more than the normal suite), TRV_DBFILE_SEED their seed.
#include "crashplan.h"
#include "powercut.h"

#include <gtest/gtest.h>


using namespace crashplan;

namespace {

class Durability : public CrashCase {};

// Each operation, the power cut at each of its steps in turn: every
// unsynced write lost, the earlier half of each file's lost, a random part
// lost.
class DurabilityOfEach : public Durability, public ::testing::WithParamInterface<size_t> {};

TEST_P(DurabilityOfEach, PowerCutAtEveryStep)
{
    const Operation& c = OPERATIONS.at(GetParam());
    const State start = prepare(base(), 4);
    const std::vector<Step> plan = planOf(c, start);
    const std::vector<State> states = statesOf(start, plan);
    fresh();
    powercut::arm(0, powercut::EVERY_UNSYNCED_WRITE, 0);
    const Outcome dry = runChild(table(), start, plan, Stop {0, 0, false, powercut::seen});
    ASSERT_EQ(dry.exitCode, 0) << c.what << ": the order of writes and syncs";
    unsigned int cuts = 0;
    for (unsigned int k = 1; k <= dry.stepsReached; ++k) {
        for (powercut::Loss loss :
             {powercut::EVERY_UNSYNCED_WRITE, powercut::EARLIER_UNSYNCED_WRITES, powercut::SOME_UNSYNCED_WRITES}) {
            fresh();
            powercut::arm(k, loss, k);
            const Outcome outcome = runChild(table(), start, plan, Stop {0, 0, false, powercut::seen});
            EXPECT_TRUE(outcome.killed) << c.what << " step " << k;
            EXPECT_TRUE(holdsCommitted(table(), states, outcome))
                << c.what << " power cut at step " << k << ", loss " << int(loss);
            ++cuts;
        }
    }
    RecordProperty("power_cuts", static_cast<int>(cuts));
}

INSTANTIATE_TEST_SUITE_P(Operations, DurabilityOfEach, ::testing::Range<size_t>(0, OPERATIONS.size()), operationName);

// Random plans, closed at their end (purge and checkpoint), cut at a random
// step, losing every unsynced write or a random part of them.
TEST_F(Durability, PowerCutAtRandomPointsOfRandomPlans)
{
    const unsigned long points = fromEnvironment("TRV_DBFILE_CUT_POINTS", 150);
    const unsigned long cut = runRandomPlans(
        points, static_cast<unsigned int>(fromEnvironment("TRV_DBFILE_SEED", 20270101)),
        [](std::mt19937& random, unsigned int length, unsigned long trial) {
            const powercut::Loss loss = trial % 2 == 0 ? powercut::EVERY_UNSYNCED_WRITE : powercut::SOME_UNSYNCED_WRITES;
            powercut::arm(static_cast<unsigned int>(1 + random() % (length * 16)), loss, static_cast<unsigned int>(trial));
            return Stop {0, 0, true, powercut::seen};
        });
    std::printf("%lu random plans, %lu cut part way, every table held its committed records\n", points, cut);
    EXPECT_GT(cut, points / 2);
}

// A change and the change back leave the table's header as it was, the
// header the log recorded for it: then only the emptying of the log, made
// durable before the log is written again, keeps a later change's frames
// from leaving the log's first change on its own to be replayed.
TEST_F(Durability, PowerCutAfterAChangeUndoneAndACheckpoint)
{
    const State start = prepare(base(), 4);
    const uint32_t id = start.records.begin()->first;
    std::vector<Step> plan {Step {UPDATE, id, "changed"}, Step {UPDATE, id, start.records.at(id)},
                            Step {CHECKPOINT, 0, ""}};
    plan.push_back(stepOf(INSERT, statesOf(start, plan).back(), true));
    const std::vector<State> states = statesOf(start, plan);
    fresh();
    powercut::arm(0, powercut::EVERY_UNSYNCED_WRITE, 0);
    const Outcome dry = runChild(table(), start, plan, Stop {0, 0, false, powercut::seen});
    ASSERT_EQ(dry.exitCode, 0);
    for (unsigned int k = 1; k <= dry.stepsReached; ++k) {
        fresh();
        powercut::arm(k, powercut::EARLIER_UNSYNCED_WRITES, k);
        const Outcome outcome = runChild(table(), start, plan, Stop {0, 0, false, powercut::seen});
        EXPECT_TRUE(holdsCommitted(table(), states, outcome)) << "power cut at step " << k;
    }
}

}  // namespace
