#include "crashplan.h"

#include "filedbwritestep.h"
#include "tablecase.h"

#include <csignal>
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
    if (s_seen != nullptr)
        s_seen(step);
    if (std::strcmp(step.name, "commit") == 0 && write(s_report, "C", 1) != 1)
        _exit(4);
    if (s_steps == s_killAt)
        kill(getpid(), SIGKILL);
}

int childBody(const std::string& path, const State& start, const std::vector<Step>& plan, bool closeAtEnd)
{
    try {
        std::unique_ptr<TestTable> table(new TestTable(tablecase::settings(start.password), path));
        State state = start;
        FileDBWriteStep::setHook(onWriteStep);
        for (const Step& step : plan) {
            perform(table, path, state, step);
            state = apply(state, step);
            if (write(s_report, "D", 1) != 1)
                return 4;
        }
        if (closeAtEnd)
            table.reset();
        else
            table.release();  // as a process that ends without closing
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
        rebuildIndexes(after);
        break;
    case PASSWORD:
        after.password = step.payload;
        break;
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
    static unsigned int counter = 0;
    ++counter;
    Step step {kind, state.records.empty() ? 0 : state.records.begin()->first, ""};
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
    static const Kind kinds[] = {INSERT, INSERT, INSERT, UPDATE, UPDATE, ERASE,
                                 ERASE,  PURGE,  PASSWORD, LABEL, REOPEN, CHECKPOINT};
    Kind kind = kinds[random() % (sizeof kinds / sizeof kinds[0])];
    if (state.records.empty() && (kind == UPDATE || kind == ERASE))
        kind = INSERT;
    Step step = stepOf(kind, state, random() % 8 == 0);
    if (kind == UPDATE || kind == ERASE)
        step.id = std::next(state.records.begin(), random() % state.records.size())->first;
    return step;
}

Outcome runChild(const std::string& path, const State& start, const std::vector<Step>& plan, const Stop& stop)
{
    Outcome outcome;
    int channel[2];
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
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {stop.fileSizeLimit, stop.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        _exit(childBody(path, start, plan, stop.closeAtEnd));
    }
    close(channel[1]);
    std::string report;
    char chunk[256];
    ssize_t n;
    while ((n = read(channel[0], chunk, sizeof chunk)) > 0)
        report.append(chunk, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return outcome;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    return state;
}

}  // namespace crashplan
