// One composite shared by many threads: requests, attaches and preference
// changes at once.  Built under ThreadSanitizer by scripts/tsan.sh.
#include "sha1abc.h"
#include "trvkrycompositealgorithmfactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Puts many threads on one composite, and then many composites on the one plug-in registry, to
// check that requests, attaches and preference changes can overlap. The threads start together
// through runTogether and count failures in an atomic; the expectations run after the join, when
// no other thread touches the data.
typedef TRVKRYCompositeAlgorithmFactory Composite;

// Starts every body at once and waits for all of them.
void runTogether(const std::vector<std::function<void()>>& bodies)
{
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (const auto& body : bodies)
        threads.emplace_back([&go, body] {
            // Holds the early threads back until the last one exists, so that their bodies
            // overlap.
            while (!go.load())
                std::this_thread::yield();
            body();
        });
    go.store(true);
    for (std::thread& t : threads)
        t.join();
}

TEST(CompositeThreads, SixteenRequestersWhileOthersAttach)
{
    const int kRequesters = 16;
    const int kRequests = 100;
    const int kAttachers = 4;
    const int kAttaches = 8;
    Composite composite;  // empty: the requesters race to the implicit attach
    std::atomic<int> failures(0);
    // Sized up front, and each attacher appends only to its own inner list, so the lists need no
    // lock.
    std::vector<std::vector<const TRVKRYAlgorithmFactory*>> attached(kAttachers);

    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < kRequesters; ++i)
        bodies.push_back([&] {
            // Another thread may have replaced the last handler by the time it is read, so only
            // null counts as a failure, not a particular provider.
            for (int n = 0; n < kRequests; ++n)
                if (!digestsAbc(composite) || composite.getLastImplHandler(Composite::METHOD_SHA1_DIGEST) == nullptr)
                    ++failures;
        });
    for (int i = 0; i < kAttachers; ++i)
        bodies.push_back([&, i] {
            for (int n = 0; n < kAttaches; ++n) {
                const TRVKRYAlgorithmFactory* f = composite.attachImpl(TRVKRYAttachInfo::SOFTWARE());
                attached[i].push_back(f);
                // Pin and unpin while the requesters walk.
                composite.setImplHandler(Composite::METHOD_SHA1_DIGEST, f);
                composite.setImplHandler(Composite::METHOD_SHA1_DIGEST, nullptr);
            }
        });
    runTogether(bodies);

    EXPECT_EQ(failures.load(), 0);
    std::set<const TRVKRYAlgorithmFactory*> distinct;
    for (const auto& list : attached)
        distinct.insert(list.begin(), list.end());
    // 4 attachers with 8 attaches each must give 32 different pointers, so no two attaches may
    // hand out the same provider.
    EXPECT_EQ(distinct.size(), size_t(kAttachers * kAttaches));

    // Every provider attached by the threads is still there, and usable.
    for (const TRVKRYAlgorithmFactory* f : distinct) {
        composite.setImplHandler(Composite::METHOD_SHA1_DIGEST, f);
        ASSERT_EQ(composite.getImplHandler(Composite::METHOD_SHA1_DIGEST), f);
        ASSERT_TRUE(digestsAbc(composite));
        EXPECT_EQ(composite.getLastImplHandler(Composite::METHOD_SHA1_DIGEST), f);
    }
}

TEST(CompositeThreads, ManyCompositesAttachThroughTheRegistryAtOnce)
{
    std::atomic<int> failures(0);
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < 16; ++i)
        bodies.push_back([&] {
            // Each round starts with an empty composite, so 16 threads make 320 implicit attaches
            // in all, while the default factory is shared by them.
            for (int n = 0; n < 20; ++n) {
                Composite composite;
                if (!digestsAbc(composite) || !digestsAbc(*Composite::getDefaultImpl()))
                    ++failures;
            }
        });
    runTogether(bodies);
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
