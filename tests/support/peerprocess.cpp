/*
 * Starts outside programs with fork and exec and talks to them through pipes, a log file and the
 * loopback port. Both the server class and the one-shot run pass through the same child-side
 * function, which wires the descriptors and never returns. Pipes are made close-on-exec, so the
 * new program keeps just its copies at 0, 1 and 2 and sees end of input once the parent closes its
 * write end.
 */
#include "peerprocess.h"

#include "loopback.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace trvtest {

namespace {

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged;
// exec needs the closing null.
std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// In the child: the given descriptors become 0, 1 and 2, the extra
// environment is set, and the command replaces the process.
[[noreturn]] void become(std::vector<std::string> command, int in, int out, int err,
                         const std::vector<std::string>& environment)
{
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // This setting survives the exec. Linux ties it to the thread that forked, so that thread must
    // outlive the child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const std::string& entry : environment)
        putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv = argvOf(command);
    execvp(argv[0], argv.data());
    // Reached just when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

// An exit with 3 gives 3; death by a signal gives -1.
int waitStatus(pid_t pid)
{
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void drain(int fd, std::string& into, std::mutex& lock)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // The lock is taken after the read, so a silent program does not block holds.
        std::lock_guard<std::mutex> hold(lock);
        into.append(buffer, static_cast<size_t>(n));
    }
}

// Searches the whole text each time, so a match split between two reads is still found.
bool holds(const std::string& text, const std::string& awaited, std::mutex& lock)
{
    std::lock_guard<std::mutex> hold(lock);
    return text.find(awaited) != std::string::npos;
}

}  // namespace

PeerServer::PeerServer(std::vector<std::string> command, const std::string& log, int timeoutSeconds,
                       const std::vector<std::string>& environment)
    : m_port(freeLoopbackPort()), m_log(log)
{
    for (std::string& a : command) {
        const size_t at = a.find("{port}");
        if (at != std::string::npos)
            a.replace(at, 6, std::to_string(m_port));
    }
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return;
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = fork();
    if (m_pid == 0)
        become(command, input[0], out, out, environment);
    close(input[0]);
    close(out);
    m_input = input[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        // The probe is a real connection, closed at once, so the server meets one client before
        // the test's own.
        if (acceptsConnections(m_port)) {
            m_listening = true;
            return;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is already reaped; -1 keeps the destructor from signalling a process id
            // that may be in use again.
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PeerServer::~PeerServer()
{
    if (m_input >= 0)
        close(m_input);
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Allows 40 waits of 50 ms, about two seconds, before SIGKILL.
    for (int i = 0; i < 40; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitStatus(m_pid);
}

void PeerServer::send(const std::string& text)
{
    if (m_input >= 0 && write(m_input, text.data(), text.size()) < 0)
        close(m_input), m_input = -1;
}

std::string PeerServer::log() const
{
    std::ifstream in(m_log);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProgramResult runProgram(const std::vector<std::string>& command, const std::string& input,
                         const std::string& awaited, int timeoutSeconds, bool stopWhenAwaited)
{
    ProgramResult result;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0)
        become(command, in[0], out[1], err[1], {});
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    std::mutex lock;
    std::thread outReader([&] { drain(out[0], result.out, lock); });
    std::thread errReader([&] { drain(err[0], result.err, lock); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!awaited.empty() && !holds(result.out, awaited, lock) && std::chrono::steady_clock::now() < deadline) {
        siginfo_t ended = {};
        // WNOWAIT leaves the ended child unreaped, so waitStatus can still fetch its status below.
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (stopWhenAwaited && pid > 0)
        kill(pid, SIGTERM);
    // A program that reads to the end of its input finishes only after this close, so it must come
    // before the joins; the readers return when the output pipes close.
    close(in[1]);
    outReader.join();
    errReader.join();
    close(out[0]);
    close(err[0]);
    result.status = pid > 0 ? waitStatus(pid) : -1;
    return result;
}

}  // namespace trvtest
