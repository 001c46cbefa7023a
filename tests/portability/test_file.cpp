// Opening with byte-range locks, against a real second process.
#include "childprocess.h"
#include "scratchdir.h"
#include "trvfile.h"
#include "trvprocess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it at the end of the scope, which also gives up the locks taken
// through it.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    // Lets the open functions store straight into the member. A descriptor still held would be
    // overwritten without being closed, so call reset() before reusing a successful one.
    int& out() { return fd_; }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            close(fd_);
        // Back to -1, so that a later reset or the destructor does not close a number that may by
        // then belong to another file.
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

class FileLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        path_ = dir_.file("keys.kdb");
        // Seven bytes; the size checks below count on this length.
        write("content");
    }

    void write(const std::string& text) const
    {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }

    // A child that opens the file its own way and holds it.
    trvtest::HoldingChild holdExclusive() const
    {
        // The descriptor is not closed in the lambda: the lock has to outlive it and last for as
        // long as the child does.
        return trvtest::HoldingChild([this] {
            int fd = -1;
            return trv_openExclusive(fd, path_.c_str(), O_RDWR, 0) == 0;
        });
    }

    // The parent's view: which opens are possible right now.
    struct Probe {
        int shared, exclusive;
    };
    // Returns the two results as error numbers, 0 meaning that the open succeeded. It also checks
    // that a descriptor is handed out exactly when the result is 0. Both opens are closed again
    // before it returns, so probing leaves no lock behind.
    Probe probe() const
    {
        // One open at a time: two opens in this process would conflict too.
        Probe p {};
        {
            Descriptor fd;
            p.shared = trv_openSharedRead(fd.out(), path_.c_str(), 0);
            EXPECT_EQ(fd.get() >= 0, p.shared == 0);
        }
        Descriptor fd;
        p.exclusive = trv_openExclusive(fd.out(), path_.c_str(), O_RDWR, 0);
        EXPECT_EQ(fd.get() >= 0, p.exclusive == 0);
        return p;
    }

    trvtest::ScratchDir dir_;
    std::string path_;
};

TEST_F(FileLocks, ExclusiveHolderBlocksEveryOpenUntilItEnds)
{
    trvtest::HoldingChild holder = holdExclusive();
    ASSERT_TRUE(holder.ready());
    const Probe held = probe();
    EXPECT_EQ(held.shared, EAGAIN);
    EXPECT_EQ(held.exclusive, EAGAIN);

    EXPECT_EQ(holder.release(), 0);
    const Probe free = probe();
    EXPECT_EQ(free.shared, 0);
    EXPECT_EQ(free.exclusive, 0);
}

TEST_F(FileLocks, SharedHolderAdmitsReadersOnly)
{
    trvtest::HoldingChild holder([this] {
        int fd = -1;
        // The write flags have no effect on a shared open; SharedOpenIgnoresWriteFlags checks that
        // separately.
        return trv_openSharedRead(fd, path_.c_str(), O_RDWR | O_CREAT | O_TRUNC) == 0;
    });
    ASSERT_TRUE(holder.ready());
    const Probe held = probe();
    EXPECT_EQ(held.shared, 0);
    EXPECT_EQ(held.exclusive, EAGAIN);
    holder.release();
    EXPECT_EQ(probe().exclusive, 0);
}

TEST_F(FileLocks, SharedOpenIgnoresWriteFlags)
{
    Descriptor fd;
    ASSERT_EQ(trv_openSharedRead(fd.out(), path_.c_str(), O_WRONLY | O_TRUNC | O_APPEND), 0);
    // The access mode is a field of several bits, hence the O_ACCMODE mask. Including O_APPEND in
    // the mask makes the one comparison also prove that the append flag was dropped.
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & (O_ACCMODE | O_APPEND), O_RDONLY);
    EXPECT_EQ(trv_filesize(fd.get()), 7) << "the file must not have been truncated";
    EXPECT_NE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(FileLocks, TwoExclusiveOpensInOneProcessConflict)
{
    Descriptor first, second;
    ASSERT_EQ(trv_openExclusive(first.out(), path_.c_str(), O_RDWR, 0), 0);
    // The lock belongs to the open file, not to the process. With classic POSIX record locks the
    // second open would succeed, because a process never conflicts with itself.
    EXPECT_EQ(trv_openExclusive(second.out(), path_.c_str(), O_RDWR, 0), EAGAIN);
    EXPECT_EQ(second.get(), -1);
    EXPECT_EQ(trv_openSharedRead(second.out(), path_.c_str(), 0), EAGAIN);

    // Closing some other descriptor of the file drops no lock.
    const int other = open(path_.c_str(), O_RDONLY);
    // Classic POSIX record locks would all be lost here, since closing any descriptor of a file
    // drops the process's locks on it.
    ASSERT_GE(other, 0);
    close(other);
    EXPECT_EQ(trv_openExclusive(second.out(), path_.c_str(), O_RDWR, 0), EAGAIN);

    // Closing the owning descriptor is what frees the file, so the same open now succeeds.
    first.reset();
    EXPECT_EQ(trv_openExclusive(second.out(), path_.c_str(), O_RDWR, 0), 0);
}

TEST_F(FileLocks, LockedFileKeepsItsContentsOnTruncatingOpen)
{
    trvtest::HoldingChild holder = holdExclusive();
    ASSERT_TRUE(holder.ready());
    Descriptor fd;
    // The truncation may only happen once the lock is held. If O_TRUNC went straight to open(),
    // the file would be emptied before the lock was refused.
    EXPECT_EQ(trv_openExclusive(fd.out(), path_.c_str(), O_RDWR | O_TRUNC, 0), EAGAIN);
    holder.release();

    Descriptor check;
    ASSERT_EQ(trv_openSharedRead(check.out(), path_.c_str(), 0), 0);
    EXPECT_EQ(trv_filesize(check.get()), 7);
    // The shared lock must go before the exclusive open, which would otherwise conflict with it
    // inside this same process.
    check.reset();
    ASSERT_EQ(trv_openExclusive(fd.out(), path_.c_str(), O_RDWR | O_TRUNC, 0), 0);
    EXPECT_EQ(trv_filesize(fd.get()), 0) << "an unlocked file is truncated as asked";
}

TEST_F(FileLocks, OpenFailuresReportErrno)
{
    Descriptor fd;
    // An arbitrary number that shows a failed open stores -1. It is not owned, and the next call
    // replaces it before the destructor could close it.
    fd.out() = 5;
    EXPECT_EQ(trv_openSharedRead(fd.out(), dir_.file("missing").c_str(), 0), ENOENT);
    EXPECT_EQ(fd.get(), -1);
    EXPECT_EQ(trv_openExclusive(fd.out(), path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600), EEXIST);
    EXPECT_EQ(fd.get(), -1);
    EXPECT_EQ(trv_openSharedRead(fd.out(), nullptr, 0), EINVAL);

    const std::string created = dir_.file("new.kdb");
    ASSERT_EQ(trv_openExclusive(fd.out(), created.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600), 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd.get(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileLocks, RangesAndFlags)
{
    // The child holds bytes 0..3 exclusively and byte 10 shared.
    trvtest::HoldingChild holder([this] {
        const int fd = open(path_.c_str(), O_RDWR);
        // Flags of 0 ask for a shared lock that waits; nobody else holds the range, so both calls
        // return at once.
        return fd >= 0 && trv_lockfile(fd, 0, 4, TRV_LOCK_EXCLUSIVE) == 0
            && trv_lockfile(fd, 10, 1, 0) == 0;
    });
    ASSERT_TRUE(holder.ready());
    Descriptor fd;
    fd.out() = open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd.get(), 0);
    // The ranges are an offset and a length. {3, 2} covers bytes 3 and 4 and fails on byte 3,
    // while {4, 6} covers bytes 4 to 9, exactly the gap between the child's two ranges. A length
    // of 0 is refused as invalid.
    struct Case {
        unsigned int offset, length;
        int flags, expected;
    } cases[] = {
        {0, 1, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE, EAGAIN},
        {3, 2, TRV_LOCK_NOWAIT, EAGAIN},  // overlaps the exclusive range
        {4, 6, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE, 0},
        {10, 1, TRV_LOCK_NOWAIT, 0},  // shared beside shared
        {10, 1, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE, EAGAIN},
        {20, 5, TRV_LOCK_EXCLUSIVE, 0},  // free: a waiting lock returns
        {0, 0, TRV_LOCK_NOWAIT, EINVAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trv_lockfile(fd.get(), c.offset, c.length, c.flags), c.expected)
            << c.offset << "+" << c.length << " flags " << c.flags;
        // A granted range is released again, so each row meets only the child's locks.
        if (c.expected == 0) {
            EXPECT_EQ(trv_unlockfile(fd.get(), c.offset, c.length), 0);
        }
    }
    EXPECT_EQ(holder.release(), 0);
    EXPECT_EQ(trv_lockfile(fd.get(), 0, 4, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE), 0);
    EXPECT_EQ(trv_lockfile(-1, 0, 1, TRV_LOCK_NOWAIT), EBADF);
}

TEST_F(FileLocks, WaitingLockReturnsOnceHolderEnds)
{
    trvtest::HoldingChild holder = holdExclusive();
    ASSERT_TRUE(holder.ready());
    Descriptor fd;
    fd.out() = open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd.get(), 0);
    std::atomic<bool> done {false};
    // A plain int is enough: it is read only after join(). The flag beside it is atomic because it
    // is read while the thread still runs.
    int result = -1;
    std::thread waiter([&] {
        // Without TRV_LOCK_NOWAIT the call blocks until the child's lock is gone.
        result = trv_lockfile(fd.get(), 0, 1, TRV_LOCK_EXCLUSIVE);
        done = true;
    });
    // A correct lock cannot have returned yet; the pause only gives a wrong
    // one the chance to show itself.
    trv_sleep(20);
    EXPECT_FALSE(done) << "the lock returned while the range was held";
    // The holder has to end before the join; the other way round the waiter would never return.
    EXPECT_EQ(holder.release(), 0);
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST_F(FileLocks, UnlockReleasesExactlyTheRange)
{
    Descriptor mine;
    mine.out() = open(path_.c_str(), O_RDWR);
    ASSERT_EQ(trv_lockfile(mine.get(), 0, 8, TRV_LOCK_EXCLUSIVE), 0);
    // Unlocking the first half splits the range: bytes 0 to 3 become free and bytes 4 to 7 stay
    // locked.
    ASSERT_EQ(trv_unlockfile(mine.get(), 0, 4), 0);
    Descriptor other;
    other.out() = open(path_.c_str(), O_RDWR);
    EXPECT_EQ(trv_lockfile(other.get(), 0, 4, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE), 0);
    EXPECT_EQ(trv_lockfile(other.get(), 4, 1, TRV_LOCK_NOWAIT | TRV_LOCK_EXCLUSIVE), EAGAIN);
}

TEST_F(FileLocks, SizeAndTruncation)
{
    Descriptor fd;
    ASSERT_EQ(trv_openExclusive(fd.out(), path_.c_str(), O_RDWR, 0), 0);
    EXPECT_EQ(trv_filesize(fd.get()), 7);
    // The size goes from 7 to 3, up to 4096 and down to 1, so after the loop only the 'c' of
    // "content" is left.
    struct Case {
        unsigned int size;
    } cases[] = {{3}, {4096}, {1}};
    for (const Case& c : cases) {
        EXPECT_EQ(trv_chsize(fd.get(), c.size), 0);
        EXPECT_EQ(trv_filesize(fd.get()), static_cast<long>(c.size));
    }
    // Filled with ones, so the zeros checked below must have come from the file.
    char bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Growing from 1 byte to 8 must give 'c' and seven zeros; the old "ontent" may not reappear.
    ASSERT_EQ(trv_chsize(fd.get(), 8), 0);
    ASSERT_EQ(pread(fd.get(), bytes, 8, 0), 8);
    EXPECT_EQ(bytes[0], 'c');
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0) << "extension must be zeros";
    EXPECT_EQ(trv_chsize(fd.get(), 0), 0);
    EXPECT_EQ(trv_filesize(fd.get()), 0);
    EXPECT_EQ(trv_filesize(-1), -1);
    EXPECT_EQ(trv_chsize(-1, 0), -1);
}

TEST(TrvFile, Fileno)
{
    EXPECT_EQ(trv_fileno(stdin), 0);
    EXPECT_EQ(trv_fileno(stderr), 2);
    EXPECT_EQ(trv_fileno(nullptr), -1);
}

}  // namespace
