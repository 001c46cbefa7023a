/*
 * Plays steps on a plain model of a table and on a real one, and compares the two after a child
 * process was stopped part way. Plans are built over the State that earlier steps leave, because
 * IDs and payload lengths are picked from it. runChild forks; the child performs the plan and
 * sends letters through a pipe, while the write-step hook counts steps and may kill the process.
 * The parent reads the letters into an Outcome, from which holdsCommitted derives the states it
 * accepts. The statics behind the hook are set after the fork, so the parent's copies stay
 * untouched.
 */
#include "crashplan.h"

#include "filedbwritestep.h"
#include "filedblog.h"
#include "tablecase.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace crashplan {

namespace {

r_buffer_t bytesOf(const std::string& text)
{
    return r_buffer_t(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

uint32_t slotSize(const std::string& payload)
{
    return 16 + static_cast<uint32_t>(payload.size());
}

// The rebuilt indexes after a resize or a reopen restart the IDs from the
// highest live one.
void rebuildIndexes(State& state)
{
    state.lastID = state.records.empty() ? 0 : state.records.rbegin()->first;
}

void grow(State& state, const std::string& payload)
{
    if (slotSize(payload) <= state.slotLength)
        return;
    // Slots grow in units of 1000: from 5000, a payload of 5100 bytes needs 5116 and gives 6000.
    // Nothing in the model shrinks them again, not even erasing the long record.
    while (state.slotLength < slotSize(payload))
        state.slotLength += 1000;
    rebuildIndexes(state);
}

// The child's side: the pipe to the parent, the step to die at.
int s_report = -1;
unsigned int s_killAt = 0;
unsigned int s_steps = 0;
void (*s_seen)(const FileDBWriteStep::Step&) = nullptr;

void onWriteStep(const FileDBWriteStep::Step& step)
{
    ++s_steps;
    // This hook comes first and may end the process itself, in which case no C is sent for the
    // step.
    if (s_seen != nullptr)
        s_seen(step);
    // Sent ahead of the kill check, so that a kill at the commit step itself still reports the
    // commit as begun. Bytes already in the pipe outlive the process.
    if (std::strcmp(step.name, "commit") == 0 && write(s_report, "C", 1) != 1)
        _exit(4);
    // The count is at least 1 by now, so a killAt of 0 does not match.
    if (s_steps == s_killAt)
        kill(getpid(), SIGKILL);
}

// Runs in the child and returns its exit code: 0 for a finished plan, 1 for a failed write or
// create, 2 for another TRVException, 3 for an exception of another type, 4 when the pipe cannot
// be written.
int childBody(const std::string& path, const State& start, const std::vector<Step>& plan, bool closeAtEnd)
{
    try {
        // Steps of the open count too (an update open may make the log).
        FileDBWriteStep::setHook(onWriteStep);
        std::unique_ptr<TestTable> table(new TestTable(tablecase::settings(start.password), path));
        State state = start;
        for (const Step& step : plan) {
            // The model moves along with the table, because perform needs the password in force
            // before the step, both to change it and to reopen.
            perform(table, path, state, step);
            state = apply(state, step);
            if (write(s_report, "D", 1) != 1)
                return 4;
        }
        if (closeAtEnd)
            table.reset();
        else
            table.release();  // as a process that ends without closing
        // Taken off after the table was closed or let go, so the steps of a close are in the count
        // sent below.
        FileDBWriteStep::setHook(nullptr);
        const std::string steps = "S" + std::to_string(s_steps);
        if (write(s_report, steps.data(), steps.size()) != static_cast<ssize_t>(steps.size()))
            return 4;
        return 0;
    } catch (const TRVException& e) {
        if (e.getError() == TRVDB_ERR_DB_WRITE_FAILED || e.getError() == TRVDB_ERR_DB_CREATE_FAILED)
            return 1;
        const std::string failure = "E" + std::to_string(e.getError()) + " " + e.getMessage().c_str();
        return write(s_report, failure.data(), failure.size()) < 0 ? 4 : 2;
    } catch (...) {
        return 3;
    }
}

}  // namespace

const char* name(Kind kind)
{
    // Indexed by Kind, so the order must be that of the enum.
    static const char* const names[] = {"insert", "update", "delete", "purge",
                                        "password", "label", "reopen", "checkpoint"};
    return names[kind];
}

State apply(const State& before, const Step& step)
{
    State after = before;
    switch (step.kind) {
    case INSERT: {
        // The ID is taken before a resize rebuilds the indexes.
        const uint32_t id = after.lastID + 1;
        grow(after, step.payload);
        after.records[id] = step.payload;
        // With records 1 and 2 left and lastID 3, a resizing insert takes 4; the rebuild in grow
        // sets lastID back to 2, and this line brings it to 4.
        after.lastID = id;
        break;
    }
    case UPDATE:
        grow(after, step.payload);
        after.records[step.id] = step.payload;
        break;
    case ERASE:
        after.records.erase(step.id);
        break;
    case PURGE:
        // With record 3 erased and 2 the highest left, the next insert after a purge gets 3 again;
        // without the purge it would get 4.
        rebuildIndexes(after);
        break;
    case PASSWORD:
        after.password = step.payload;
        break;
    // State holds no label, so the comparison after a label step covers the password and the
    // records, not the label itself.
    case LABEL:
        break;
    case REOPEN:
        rebuildIndexes(after);
        break;
    case CHECKPOINT:
        break;
    }
    return after;
}

void perform(std::unique_ptr<TestTable>& table, const std::string& path, const State& before, const Step& step)
{
    switch (step.kind) {
    case INSERT:
        table->insert(step.payload);
        break;
    case UPDATE:
        table->update(step.id, step.payload);
        break;
    case ERASE:
        table->erase(step.id);
        break;
    case PURGE:
        table->purgeNow();
        break;
    case PASSWORD:
        table->setPassword(bytesOf(before.password), bytesOf(step.payload), 0);
        break;
    case LABEL:
        table->setLabel(step.payload.c_str());
        break;
    case REOPEN:
        // Closed first: a single reset with the new table would construct it while the old one
        // still had the file open.
        table.reset();
        table.reset(new TestTable(tablecase::settings(before.password), path));
        break;
    case CHECKPOINT:
        table->checkpointNow();
        break;
    }
}

Step stepOf(Kind kind, const State& state, bool large)
{
    // Runs on through the whole process, so neighbouring steps get different payloads and a lost
    // update shows. The same seed therefore repeats the payloads only when as many steps were made
    // before.
    static unsigned int counter = 0;
    ++counter;
    Step step {kind, state.records.empty() ? 0 : state.records.begin()->first, ""};
    // A large payload is 100 bytes longer than the present slot and so forces a resize; the others
    // have 40 to 239 bytes and fit the initial 5000.
    const size_t length = large ? state.slotLength + 100 : 40 + counter % 200;
    if (kind == INSERT || kind == UPDATE)
        step.payload = std::string(length, char('a' + counter % 26));
    else if (kind == PASSWORD)
        step.payload = "pw" + std::to_string(counter);
    else if (kind == LABEL)
        step.payload = "label " + std::to_string(counter);
    return step;
}

Step randomStep(std::mt19937& random, const State& state)
{
    // Repeated entries are weights: of twelve, three are inserts, two updates and two deletes, the
    // rest one each.
    static const Kind kinds[] = {INSERT, INSERT, INSERT, UPDATE, UPDATE, ERASE,
                                 ERASE,  PURGE,  PASSWORD, LABEL, REOPEN, CHECKPOINT};
    Kind kind = kinds[random() % (sizeof kinds / sizeof kinds[0])];
    if (state.records.empty() && (kind == UPDATE || kind == ERASE))
        kind = INSERT;
    Step step = stepOf(kind, state, random() % 8 == 0);
    // Replaces the first record, which stepOf chose, by a random live one. The map cannot be empty
    // here, since that case was turned into an insert above; otherwise the remainder would divide
    // by zero.
    if (kind == UPDATE || kind == ERASE)
        step.id = std::next(state.records.begin(), random() % state.records.size())->first;
    return step;
}

Outcome runChild(const std::string& path, const State& start, const std::vector<Step>& plan, const Stop& stop)
{
    Outcome outcome;
    int channel[2];
    // The default outcome has exit code -1, which holdsCommitted rejects, so a failed pipe or fork
    // cannot pass as a good run.
    if (pipe(channel) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        s_report = channel[1];
        s_killAt = stop.killAt;
        s_steps = 0;
        s_seen = stop.hook;
        if (stop.fileSizeLimit > 0) {
            // With the signal ignored, a write beyond the limit returns an error to the store, as
            // on a full disk, instead of killing the child.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {stop.fileSizeLimit, stop.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Leaves without the exit handlers and stdio buffers inherited from the test process,
        // which would otherwise run or be flushed twice.
        _exit(childBody(path, start, plan, stop.closeAtEnd));
    }
    // While the parent held this end open, the loop below would not see the end of the pipe.
    close(channel[1]);
    std::string report;
    char chunk[256];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would not exit, and waitpid
    // would hang.
    while ((n = read(channel[0], chunk, sizeof chunk)) > 0)
        report.append(chunk, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return outcome;
    // A death by another signal leaves killed false and the exit code -1, so a crash of the store
    // is not taken for the planned stop.
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // D ends a step and clears the commit mark: "DDC" gives two steps done and a commit begun in
    // the third, "DCD" two done and none begun. E and S end the loop, because the text after them
    // is not letters of this kind.
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] == 'D') {
            ++outcome.done;
            outcome.committedAfter = false;
        } else if (report[i] == 'C') {
            outcome.committedAfter = true;
        } else if (report[i] == 'E') {
            outcome.failure = report.substr(i + 1);
            break;
        } else if (report[i] == 'S') {
            outcome.stepsReached = static_cast<unsigned int>(std::stoul(report.substr(i + 1)));
            break;
        }
    }
    return outcome;
}

State prepare(const std::string& path, unsigned int records)
{
    State state;
    TestTable::create(tablecase::settings(state.password), path);
    TestTable table(tablecase::settings(state.password), path);
    for (unsigned int i = 0; i < records; ++i) {
        const Step step = stepOf(INSERT, state, false);
        table.insert(step.payload);
        state = apply(state, step);
    }
    // The table is destroyed on return, so the file is closed before a test copies it.
    return state;
}

std::string logOf(const std::string& table)
{
    return FileDBLog::pathFor(TRVConstString(table.c_str())).c_str();
}

bool logSettled(const std::string& table)
{
    // A missing log sets the error and so does not count as settled.
    std::error_code error;
    return std::filesystem::file_size(logOf(table), error) == 0 && !error;
}

::testing::AssertionResult holdsCommitted(const std::string& path, const std::vector<State>& states,
                                          const Outcome& outcome)
{
    // Exit code 1 passes this check: a failed write is a legitimate end, and the table must then
    // hold the state of the finished steps.
    if (!outcome.killed && outcome.exitCode != 0 && outcome.exitCode != 1)
        return ::testing::AssertionFailure() << "child ended with " << outcome.exitCode << " " << outcome.failure;
    // states needs an entry for the start and one for each finished step, as statesOf builds them.
    std::vector<const State*> allowed {&states[outcome.done]};
    // Only a kill may come after the commit of the step it stopped; a step
    // that failed changed nothing.
    if (outcome.killed && outcome.committedAfter && outcome.done + 1 < states.size())
        allowed.push_back(&states[outcome.done + 1]);
    std::string tried;
    for (const State* state : allowed) {
        // A state whose password does not open the table throws and is noted, and the next one is
        // tried. After a password change was cut short, this is what tells the two states apart,
        // as their records are equal.
        try {
            TestTable table(tablecase::settings(state->password), path);
            if (!logSettled(path))
                return ::testing::AssertionFailure() << "log not emptied by the open";
            if (table.records() == state->records)
                return ::testing::AssertionSuccess();
            tried += " records differ from state " + std::to_string(state - states.data());
        } catch (const TRVException& e) {
            tried += " state " + std::to_string(state - states.data()) + " gives " + std::to_string(e.getError());
        }
    }
    return ::testing::AssertionFailure() << "after " << outcome.done << " steps:" << tried;
}

std::vector<State> statesOf(const State& start, const std::vector<Step>& plan)
{
    std::vector<State> states {start};
    for (const Step& step : plan)
        states.push_back(apply(states.back(), step));
    return states;
}

// A killed process loses nothing that it wrote, whatever the disk does, so
// these tables live in memory where there is one: the hundreds of changes
// then cost no disk flushes.  TRV_DBFILE_CRASH_DIR puts them elsewhere.
std::string crashDirectory()
{
    const char* chosen = std::getenv("TRV_DBFILE_CRASH_DIR");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    // An error in the lookup counts as no such directory and leads to the temporary one.
    std::error_code ignored;
    return std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0
               ? "/dev/shm"
               : std::filesystem::temp_directory_path().string();
}

const std::vector<Operation> OPERATIONS = {
    {"insert", {INSERT}, false},
    {"insert with resize", {INSERT}, true},
    {"update", {UPDATE}, false},
    {"update with resize", {UPDATE}, true},
    {"delete", {ERASE}, false},
    {"delete and purge", {ERASE, PURGE}, false},
    {"password change", {PASSWORD}, false},
    {"label", {LABEL}, false},
    {"insert and checkpoint", {INSERT, CHECKPOINT}, false},
    // Changes, a checkpoint, then a change of many frames (a resize) over
    // where the emptied log held them.
    {"changes, checkpoint, resize", {INSERT, INSERT, CHECKPOINT, INSERT}, true},
};

std::vector<Step> planOf(const Operation& operation, const State& start)
{
    std::vector<Step> plan;
    State state = start;
    for (size_t i = 0; i < operation.kinds.size(); ++i) {
        // Only the last step is made large. Each step is made over the state its predecessors
        // leave, so its target ID is one that still exists then.
        plan.push_back(stepOf(operation.kinds[i], state, operation.large && i + 1 == operation.kinds.size()));
        state = apply(state, plan.back());
    }
    return plan;
}

std::string operationName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name;
    // Test names take letters, digits and underscores, so a run of other characters becomes one
    // underscore: "changes, checkpoint, resize" gives "changes_checkpoint_resize".
    for (const char* c = OPERATIONS.at(info.param).what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

unsigned long fromEnvironment(const char* name, unsigned long otherwise)
{
    const char* text = std::getenv(name);
    // Text that does not start with a number gives 0, not the default.
    return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : otherwise;
}

unsigned long CrashCase::runRandomPlans(unsigned long points, unsigned int seed,
                                        const std::function<Stop(std::mt19937&, unsigned int, unsigned long)>& stopOf)
{
    std::mt19937 random(seed);
    const State start = prepare(base(), 3);
    unsigned long stopped = 0;
    for (unsigned long trial = 0; trial < points; ++trial) {
        std::vector<Step> plan;
        State state = start;
        // Two to seven steps.
        const unsigned int length = 2 + random() % 6;
        for (unsigned int i = 0; i < length; ++i) {
            plan.push_back(randomStep(random, state));
            state = apply(state, plan.back());
        }
        const std::vector<State> states = statesOf(start, plan);
        fresh();
        // The stop is drawn from the same random source after the plan, so the seed also settles
        // where each child stops.
        const Outcome outcome = runChild(table(), start, plan, stopOf(random, length, trial));
        stopped += outcome.killed ? 1 : 0;
        const ::testing::AssertionResult held = holdsCommitted(table(), states, outcome);
        if (!held) {
            std::string steps;
            for (const Step& step : plan)
                steps += std::string(" ") + name(step.kind) + "(" + std::to_string(step.id) + "," +
                         std::to_string(step.payload.size()) + ")";
            ADD_FAILURE() << "trial " << trial << ":" << steps << ": " << held.message();
            break;
        }
    }
    return stopped;
}

void CrashCase::fresh() const
{
    // Removing a file that is not there is no error, but copy_file throws when its target exists.
    // The log must go too, or the next trial would open the copy with the frames of the last one.
    std::filesystem::remove(table());
    std::filesystem::remove(logOf(table()));
    std::filesystem::copy_file(base(), table());
}

}  // namespace crashplan
