// Running test code in a second process (fork), for tests of what only
// another process can show: file locks, process identifiers, resource limits.
//
// The child runs with a copy of the parent's memory and shares its open
// files.  It ends with _exit, so no destructor, atexit handler or test
// framework code of the parent runs twice.
#ifndef TRVTEST_CHILDPROCESS_H
#define TRVTEST_CHILDPROCESS_H

#include <functional>
#include <sys/types.h>

namespace trvtest {

// Runs body in a child and returns its result (0..255), or -1 when the
// child could not start or did not end normally.
int runInChild(const std::function<int()>& body);

// A child that takes something (a lock, an open file) and holds it until
// the parent releases it:
//
//   trvtest::HoldingChild holder([&] { return trv_openExclusive(fd, path, O_RDWR, 0) == 0; });
//   ASSERT_TRUE(holder.ready());
//   ... the parent sees the lock held ...
//   holder.release();   // the child exits; what it held goes with it
class HoldingChild {
public:
    // Starts the child and waits until acquire has returned in it.
    explicit HoldingChild(const std::function<bool()>& acquire);
    // Releases the child when the test did not.
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // True when acquire succeeded in the child, which is now holding.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

    // Tells the child to end and waits for it: its exit status, 0 when it
    // had acquired, -1 when it was gone already or did not end normally.
    int release();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    bool ready_ = false;
};

}  // namespace trvtest

#endif
