// Plans of table operations with the records each leaves, for the crash
// and full-disk tests: a child process carries a plan out while the test
// stops it at one write step, and the table must then hold the records of
// the operations that were committed, no more and no fewer.
#ifndef CRASHPLAN_H
#define CRASHPLAN_H

#include "filedbwritestep.h"
#include "tablecase.h"
#include "testtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace crashplan {

enum Kind { INSERT, UPDATE, ERASE, PURGE, PASSWORD, LABEL, REOPEN, CHECKPOINT };

struct Step {
    Kind kind;
    uint32_t id;          // UPDATE, ERASE
    std::string payload;  // INSERT, UPDATE; new password for PASSWORD
};

// What the table holds after a step, as the storage's rules give it.
struct State {
    Records records;
    std::string password = "pw";
    uint32_t slotLength = 5000;
    uint32_t lastID = 0;
};

const char* name(Kind kind);

// The state after the step.
State apply(const State& before, const Step& step);

// Carries one step out on an open table (REOPEN replaces it).
void perform(std::unique_ptr<TestTable>& table, const std::string& path, const State& before, const Step& step);

// A random step that the state allows.
Step randomStep(std::mt19937& random, const State& state);

// A step of the kind over the state (targets its first record).
Step stepOf(Kind kind, const State& state, bool large);

// What a child did before it ended: the steps it finished, whether a change
// of the next one had begun to commit (its commit frame may be on disk),
// and how it ended.
struct Outcome {
    unsigned int done = 0;
    bool committedAfter = false;
    bool killed = false;
    int exitCode = -1;
    unsigned int stepsReached = 0;
    std::string failure;  // an unexpected exception's code and message
};

// What stops the child at write step killAt: SIGKILL (the page cache
// keeps every write), or a hook that first cuts the power, so that only
// what was synced stays (and, with a seed, some writes that were not).
struct Stop {
    unsigned int killAt = 0;  // 0: never
    uint64_t fileSizeLimit = 0;  // 0: none
    bool closeAtEnd = false;  // the table destroyed at the end: purge and checkpoint
    void (*hook)(const FileDBWriteStep::Step& step) = nullptr;  // seen first at every step
};

// Runs the plan in a child from the table at path (opened with the
// state's password), stopped as stop says.
Outcome runChild(const std::string& path, const State& start, const std::vector<Step>& plan, const Stop& stop);

// A new table file at path with that many records; its state.
State prepare(const std::string& path, unsigned int records);

// The operations the crash tests stop part way, each a short plan; large:
// its last step needs longer slots.
struct Operation {
    const char* what;
    std::vector<Kind> kinds;
    bool large;
};
extern const std::vector<Operation> OPERATIONS;
// A test name for OPERATIONS[info.param]: a suite over the operations runs
// each as a test of its own, in parallel with the others.
std::string operationName(const ::testing::TestParamInfo<size_t>& info);
std::vector<Step> planOf(const Operation& operation, const State& start);
// states[i]: after i steps.
std::vector<State> statesOf(const State& start, const std::vector<Step>& plan);

// The table at path after a child ended as outcome says holds the records
// of states[outcome.done] (or of the next state, when the child was
// stopped after that step's commit began), opens with its password, and
// leaves its log empty.
::testing::AssertionResult holdsCommitted(const std::string& path, const std::vector<State>& states,
                                          const Outcome& outcome);

std::string logOf(const std::string& table);
// An update open leaves the log empty: what it held is in the table.
bool logSettled(const std::string& table);
// Where the crash tests keep their tables (TRV_DBFILE_CRASH_DIR, else
// memory when there is some to write to).
std::string crashDirectory();

// A table (keys.kdb) made afresh from a prepared one (base.kdb) for each
// trial.
class CrashCase : public tablecase::TableTest {
protected:
    CrashCase() : TableTest(crashDirectory()) {}

    std::string base() const { return dir_.file("base.kdb"); }
    void fresh() const;
    // That many random plans from a prepared table of three records, each
    // child stopped as stopOf says (the random source, the plan's length,
    // the trial); how many were stopped part way.  The first table that
    // lost or gained a record fails the test and ends the trials.
    unsigned long runRandomPlans(unsigned long points, unsigned int seed,
                                 const std::function<Stop(std::mt19937&, unsigned int, unsigned long)>& stopOf);
};

unsigned long fromEnvironment(const char* name, unsigned long otherwise);

}  // namespace crashplan

#endif
