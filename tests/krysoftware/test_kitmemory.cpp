// The kit's own memory comes from the core's allocator: while counting
// functions stand in the core's pointer table, every kit object, holder
// record and byte buffer is seen coming and going, and the host services
// keep their rules for sizes 0, null blocks and a refused resize.
#include "kitmemory.h"
#include "kitrunner.h"
#include "randomdatagenutility.h"
#include "trvsysmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Stands in for TRVBASE's allocator while it lives and records the calls.
class CountingAllocator {
public:
    CountingAllocator()
        : malloc_(gTRVMallocPtr), realloc_(gTRVReallocPtr), free_(gTRVFreePtr)
    {
        s_self = this;
        gTRVMallocPtr = &countedMalloc;
        gTRVReallocPtr = &countedRealloc;
        gTRVFreePtr = &countedFree;
    }
    ~CountingAllocator()
    {
        gTRVMallocPtr = malloc_;
        gTRVReallocPtr = realloc_;
        gTRVFreePtr = free_;
        s_self = nullptr;
    }
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    std::set<void*> live;
    std::vector<unsigned> sizes;  // of each malloc and realloc, in order
    std::vector<void*> freed;
    bool refuseResize = false;

private:
    static void* countedMalloc(unsigned int size, void* context)
    {
        void* block = s_self->malloc_(size, context);
        s_self->sizes.push_back(size);
        s_self->live.insert(block);
        return block;
    }
    static void* countedRealloc(void* block, unsigned int size, void* context)
    {
        s_self->sizes.push_back(size);
        if (s_self->refuseResize)
            return nullptr;
        void* moved = s_self->realloc_(block, size, context);
        s_self->live.erase(block);
        s_self->live.insert(moved);
        return moved;
    }
    static void countedFree(void* block, void* context)
    {
        s_self->freed.push_back(block);
        s_self->live.erase(block);
        s_self->free_(block, context);
    }

    static CountingAllocator* s_self;
    TRVMallocFunc malloc_;
    TRVReallocFunc realloc_;
    TRVFreeFunc free_;
};

CountingAllocator* CountingAllocator::s_self = nullptr;

TEST(KitMemory, ObjectsRecordsAndBuffersComeFromTheCoreAllocator)
{
    // The process-wide generator lives on; it is made before the count.
    unsigned char warm[1];
    RandomDataGenUtility::generateRandomData(warm, sizeof warm);
    CountingAllocator counting;
    {
        const BSAFEUtility::Algorithm digest(kit::AI::SHA1, nullptr);
        const BSAFEUtility::Key key = kitrunner::itemKey(Bytes(16, 0x5a));
        EXPECT_EQ(counting.live.count(digest.obj()), 1u);
        EXPECT_EQ(counting.live.count(key.obj()), 1u);
        const size_t beforeDigest = counting.sizes.size();
        EXPECT_EQ(toHex(kitrunner::digest(kit::AI::SHA1, bytesOf("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_GT(counting.sizes.size(), beforeDigest);  // its object, record and operation
        const size_t beforeCipher = counting.sizes.size();
        kitrunner::cipher(kitrunner::rc4(), key, true, Bytes(100, 1));
        EXPECT_GT(counting.sizes.size(), beforeCipher);  // the key bytes' copy
        EXPECT_EQ(toHex(kitrunner::encodeBase64(bytesOf("abc"))), toHex(bytesOf("YWJj")));
    }
    EXPECT_TRUE(counting.live.empty()) << counting.live.size() << " blocks not given back";
}

TEST(KitMemory, HostServicesKeepTheirRules)
{
    CountingAllocator counting;
    void* one = kit::allocate(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(counting.sizes.back(), 1u);  // size 0 is taken as 1

    void* fresh = kit::resize(nullptr, 8);  // a null block is allocated
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(counting.live.count(fresh), 1u);
    fresh = kit::resize(fresh, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(counting.sizes.back(), 1u);

    counting.refuseResize = true;
    EXPECT_EQ(kit::resize(fresh, 64), nullptr);  // refused: the old block is freed
    ASSERT_FALSE(counting.freed.empty());
    EXPECT_EQ(counting.freed.back(), fresh);
    counting.refuseResize = false;

    const size_t frees = counting.freed.size();
    kit::release(nullptr);  // ignored
    EXPECT_EQ(counting.freed.size(), frees);
    kit::release(one);
    EXPECT_EQ(counting.freed.back(), one);
    EXPECT_TRUE(counting.live.empty());
}

} // namespace
