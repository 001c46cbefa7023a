/*
 * Runs a child process with pipes on its standard input and output. A second thread feeds the
 * input while the calling thread reads the output to its end; then the feeder is joined and the
 * exit status collected.
 */
#include "commandrunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace {

void writeAll(int fd, const Bytes& data)
{
    size_t at = 0;
    while (at < data.size()) {
        const ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    // Closing the pipe gives the child its end of input; a program that reads to the end would
    // otherwise wait forever.
    close(fd);
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const Bytes& input, bool withErrors)
{
    // A program that stops reading early must not take the test down.
    std::signal(SIGPIPE, SIG_IGN);
    CommandResult result;
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0)
        return result;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        if (withErrors)
            dup2(fromChild[1], 2);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        execv(args[0], args.data());
        // Reached only when execv fails, so a program that cannot be started shows up as status
        // 127.
        _exit(127);
    }
    close(toChild[0]);
    // While the parent held this write end open, the read loop below would never see end of file.
    close(fromChild[1]);
    if (pid < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return result;
    }
    // Pipes hold a limited amount. Writing a large input from the reading thread could leave
    // parent and child each waiting for the other.
    std::thread feeder(writeAll, toChild[1], std::cref(input));
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.out.insert(result.out.end(), buffer, buffer + n);
    }
    close(fromChild[0]);
    feeder.join();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> openssl(std::vector<std::string> args)
{
    args.insert(args.begin(), TRV_OPENSSL_COMMAND);
    // The options go after the subcommand: {"dgst", "-md5"} becomes the command, dgst, the four
    // provider words, -md5. The caller must therefore pass at least the subcommand.
    args.insert(args.begin() + 2, {"-provider", "legacy", "-provider", "default"});
    return args;
}
