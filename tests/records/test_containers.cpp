// Ownership of the ASN.1 object containers.  Run under the sanitizer build,
// a leaked or twice-deleted element fails these tests as well as the counts.
#include "asn_integer.h"
#include "trvasncontainer.h"
#include "trvasnobjectcontainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An element that counts the live instances, so deletions are visible.
class Counted : public asn_integer {
public:
    explicit Counted(long value = 0) : asn_integer(ASN_ORDINARY)
    {
        set_value(value);
        ++live;
    }
    ~Counted() override { --live; }
    long number() const
    {
        // Stays -1 if get_value stores nothing, which none of the expected numbers equals.
        long v = -1;
        get_value(v);
        return v;
    }
    // Shared by all instances and reset in SetUp, so each test starts counting at zero.
    static int live;
};

int Counted::live = 0;

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::live = 0; }
    // Runs after the test body has returned, when its local containers, elements and smart
    // pointers are already destroyed, so any element still counted was deleted by nobody.
    void TearDown() override { EXPECT_EQ(Counted::live, 0) << "an element leaked"; }
};

std::vector<long> numbers(TRVASNContainer<Counted>& c)
{
    std::vector<long> out;
    for (unsigned i = 0; i < c.size(); ++i)
        out.push_back(c[i]->number());
    return out;
}

// Fills a typed container with the values through push_back.
void fill(TRVASNContainer<Counted>& c, std::initializer_list<long> values)
{
    // A failed ASSERT returns from this function only; the calling test goes on.
    for (long v : values)
        ASSERT_EQ(c.push_back(new Counted(v)), 1);
}

TEST_F(ContainerTest, OwningContainerDeletesItsElements)
{
    {
        TRVASNContainer<Counted> c(OWNERSHIP_OWNED);
        fill(c, {1, 2, 3});
        EXPECT_EQ(Counted::live, 3);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(ContainerTest, OnlyTheValueOneOwns)
{
    // Ownership is taken for one value only, and other bytes cast to the type must mean not owned.
    // The elements live on the stack, so a container that deleted them would bring the count below
    // 2.
    for (unsigned char value : {0, 2, 255}) {
        Counted a(1), b(2);
        {
            TRVASNObjectContainer c(static_cast<TRVOwnership>(value));
            EXPECT_EQ(c.push_back(&a), 1);
            EXPECT_EQ(c.push_back(&b), 1);
        }
        EXPECT_EQ(Counted::live, 2) << "ownership value " << int(value);
    }
}

TEST_F(ContainerTest, RemovedElementsBelongToTheCaller)
{
    TRVASNContainer<Counted> c(OWNERSHIP_OWNED);
    fill(c, {10, 20, 30, 40});
    // Each removal hands over the pointer and the duty to delete it, which the unique_ptr takes
    // on.
    std::unique_ptr<asn_object> front(c.pop_front());
    std::unique_ptr<asn_object> back(c.pop_back());
    // The index refers to the list as it is after the two pops: 20 and 30 are left, so index 1 is
    // 30.
    std::unique_ptr<asn_object> middle(c.erase(1));
    ASSERT_TRUE(front && back && middle);
    // The removing calls return asn_object pointers. The casts hold because fill puts in nothing
    // but Counted elements.
    EXPECT_EQ(static_cast<Counted*>(front.get())->number(), 10);
    EXPECT_EQ(static_cast<Counted*>(back.get())->number(), 40);
    EXPECT_EQ(static_cast<Counted*>(middle.get())->number(), 30);
    EXPECT_EQ(numbers(c), std::vector<long>{20});
}

TEST_F(ContainerTest, ErasedLastElementOutlivesTheContainer)
{
    // Declared outside the block so that it outlives the container. Deleting through the base
    // pointer still runs ~Counted, since the base destructor is virtual.
    std::unique_ptr<asn_object> kept;
    {
        TRVASNContainer<Counted> c(OWNERSHIP_OWNED);
        fill(c, {1, 2, 3});
        kept.reset(c.erase(2));
        EXPECT_EQ(c.size(), 2u);
    }
    // The container deleted 1 and 2 at the end of the block, leaving only the erased element.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(static_cast<Counted*>(kept.get())->number(), 3);
}

TEST_F(ContainerTest, DrainedOwningContainerDeletesNothing)
{
    std::vector<std::unique_ptr<asn_object>> taken;
    {
        TRVASNContainer<Counted> c(OWNERSHIP_OWNED);
        fill(c, {1, 2, 3});
        // pop_front gives null once the list is empty, which ends the loop.
        while (asn_object* e = c.pop_front())
            taken.emplace_back(e);
        EXPECT_EQ(c.size(), 0u);
    }
    EXPECT_EQ(Counted::live, 3);
}

TEST_F(ContainerTest, InsertPlacesBeforeTheIndexAndRefusesTheEnd)
{
    TRVASNContainer<Counted> c(OWNERSHIP_OWNED);
    fill(c, {1, 3});
    // Index 1 puts 2 between 1 and 3, and index 0 then puts 0 ahead of them all.
    EXPECT_EQ(c.insert(1, new Counted(2)), 1);
    EXPECT_EQ(c.insert(0, new Counted(0)), 1);
    EXPECT_EQ(numbers(c), (std::vector<long>{0, 1, 2, 3}));

    // A refused element stays the caller's.
    for (unsigned index : {4u, 5u, 0xFFFFFFFFu}) {
        // The list holds four elements, so 4 is the position just past the end; appending there is
        // left to push_back. The element is on the stack, so a container that took it in spite of
        // answering 0 would later delete memory that is not from the heap.
        Counted refused(9);
        EXPECT_EQ(c.insert(index, &refused), 0) << index;
    }
    EXPECT_EQ(numbers(c), (std::vector<long>{0, 1, 2, 3}));
}

TEST_F(ContainerTest, InsertIntoEmptyContainerFails)
{
    // In an empty list index 0 is already the end, so the first element has to come in through a
    // push.
    TRVASNObjectContainer c(OWNERSHIP_OWNED);
    Counted e;
    EXPECT_EQ(c.insert(0, &e), 0);
    EXPECT_EQ(c.size(), 0u);
}

TEST_F(ContainerTest, NullElementsAreRefused)
{
    TRVASNObjectContainer c(OWNERSHIP_OWNED);
    // With one element present, index 0 is a valid position, so the insert below can only be
    // refused for its null pointer.
    c.push_back(new Counted(1));
    EXPECT_EQ(c.push_back(nullptr), 0);
    EXPECT_EQ(c.push_front(nullptr), 0);
    EXPECT_EQ(c.insert(0, nullptr), 0);
    EXPECT_EQ(c.size(), 1u);
}

TEST_F(ContainerTest, OwningContainerRefusesAnElementTwice)
{
    TRVASNObjectContainer c(OWNERSHIP_OWNED);
    // Listed twice, the element would be deleted twice by the owning container, so each way of
    // adding it has to answer 0.
    Counted* e = new Counted(1);
    ASSERT_EQ(c.push_back(e), 1);
    EXPECT_EQ(c.push_back(e), 0);
    EXPECT_EQ(c.push_front(e), 0);
    EXPECT_EQ(c.insert(0, e), 0);
    EXPECT_EQ(c.size(), 1u);
    // Once taken out, it may come back.
    ASSERT_EQ(c.pop_back(), e);
    // The container forgot the element when it was popped. It now owns it again and deletes it at
    // the end of the test.
    EXPECT_EQ(c.push_front(e), 1);
}

TEST_F(ContainerTest, ReferringContainerMayRepeatAnElement)
{
    // Two entries may point to the same object here, since this container deletes neither.
    Counted e(5);
    TRVASNObjectContainer c(OWNERSHIP_NOT_OWNED);
    EXPECT_EQ(c.push_back(&e), 1);
    EXPECT_EQ(c.push_back(&e), 1);
    EXPECT_EQ(c.size(), 2u);
}

TEST_F(ContainerTest, AccessOutsideTheListGivesNull)
{
    TRVASNObjectContainer c(OWNERSHIP_OWNED);
    // A const reference to the same container, so that the const versions of the accessors are
    // called as well.
    const TRVASNObjectContainer& cc = c;
    EXPECT_EQ(c[0], nullptr);
    EXPECT_EQ(cc[0], nullptr);
    EXPECT_EQ(c.front(), nullptr);
    EXPECT_EQ(cc.back(), nullptr);
    EXPECT_EQ(c.erase(0), nullptr);
    EXPECT_EQ(c.pop_front(), nullptr);
    EXPECT_EQ(c.pop_back(), nullptr);

    Counted* one = new Counted(1);
    c.push_front(one);
    EXPECT_EQ(c[0], one);
    // With one element, index 1 is the first one outside; the erase below is refused at the same
    // index.
    EXPECT_EQ(cc[1], nullptr);
    EXPECT_EQ(c.front(), one);
    EXPECT_EQ(cc.back(), one);
    EXPECT_EQ(c.erase(1), nullptr);
}

TEST_F(ContainerTest, FrontAndBackFollowPushes)
{
    TRVASNContainer<Counted> c(OWNERSHIP_OWNED);
    // Starting from the middle value, the pushes on either side must give 1, 2, 3.
    fill(c, {2});
    c.push_front(new Counted(1));
    c.push_back(new Counted(3));
    EXPECT_EQ(static_cast<Counted*>(c.front())->number(), 1);
    EXPECT_EQ(static_cast<Counted*>(c.back())->number(), 3);
    EXPECT_EQ(numbers(c), (std::vector<long>{1, 2, 3}));
}

}  // namespace
