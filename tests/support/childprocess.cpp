/*
 * Forks the running process and reports the child's end as an exit status or -1. One entry point
 * waits for the child at once; the holding child instead uses two pipes, so that its constructor
 * returns only after acquire has answered, and the child then blocks until it is told to end.
 * Waiting also reaps the child, so release clears pid_ and a later call, such as the destructor's,
 * does nothing.
 */
#include "childprocess.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace trvtest {

namespace {

int waitFor(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR only means trying
    // again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// False covers both a read error and end of file, which is how a vanished peer shows itself.
bool readByte(int fd, char& byte)
{
    for (;;) {
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1;
    }
}

void writeByte(int fd, char byte)
{
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

int runInChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        _exit(body());
    return waitFor(pid);
}

HoldingChild::HoldingChild(const std::function<bool()>& acquire)
{
    int up[2];    // child -> parent: "acquired" or "failed"
    int down[2];  // parent -> child: closed or written when it may end
    if (pipe(up) != 0)
        return;
    if (pipe(down) != 0) {
        close(up[0]);
        close(up[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The child drops the parent's pipe ends. If it kept down[1], its own copy would hold the
        // pipe open and it would never see the parent go.
        close(up[0]);
        close(down[1]);
        const bool acquired = acquire();
        writeByte(up[1], acquired ? 'y' : 'n');
        char ignored;
        readByte(down[0], ignored);  // returns on a byte or when the parent is gone
        _exit(acquired ? 0 : 1);
    }
    // With the parent's copy of up[1] closed, a child that dies before answering gives end of file
    // below instead of blocking the read for good.
    close(up[1]);
    close(down[0]);
    if (pid_ < 0) {
        close(up[0]);
        close(down[1]);
        return;
    }
    toChild_ = down[1];
    char answer = 'n';
    ready_ = readByte(up[0], answer) && answer == 'y';
    close(up[0]);
}

HoldingChild::~HoldingChild()
{
    release();
}

int HoldingChild::release()
{
    if (pid_ <= 0)
        return -1;
    writeByte(toChild_, 'x');
    close(toChild_);
    toChild_ = -1;
    const int status = waitFor(pid_);
    pid_ = -1;
    ready_ = false;
    return status;
}

}  // namespace trvtest
