// Priority sets keep insertion order without duplicates (pointer identity);
// pointer containers delete their members exactly when they own them at
// destruction.
#include "trvpriorityset.h"
#include "trvptrcontainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts its own destruction.
struct Member {
    // The counter is held by reference and must outlive the member. The tests declare it first, so
    // it is destroyed last.
    explicit Member(int& deaths) : m_deaths(deaths) {}
    virtual ~Member() { ++m_deaths; }
    int& m_deaths;
};

typedef TRVPrioritySet<Member*> Set;
typedef TRVPtrContainer<Set> Container;

// Copies the pointers in iteration order, so that order and content can be compared in one step.
std::vector<Member*> membersOf(const Set& set)
{
    return std::vector<Member*>(set.begin(), set.end());
}

TEST(PrioritySet, InsertionOrderWithoutDuplicates)
{
    int deaths = 0;
    Member a(deaths), b(deaths), c(deaths);
    Set set;
    set.insert(&b);
    set.insert(&a);
    set.insert(&b);   // stays where it was first put
    // Null is a member like the others: it takes a place in the order, and the second null below
    // is dropped as a duplicate. Six inserts thus leave four members.
    set.insert(nullptr);
    set.insert(&c);
    set.insert(nullptr);
    EXPECT_EQ(membersOf(set), (std::vector<Member*>{&b, &a, nullptr, &c}));
    EXPECT_EQ(*set.find(&c), &c);
    // find returns the position of a stored null, third in the order, so null does not mean not
    // found; end() does.
    EXPECT_EQ(set.find(nullptr), set.begin() + 2);
    Member absent(deaths);
    EXPECT_EQ(set.find(&absent), set.end());

    Set copy;
    copy.insert(&c);
    // Assignment replaces the old content. Had it merged, &c would come first in the copy.
    copy = set;
    EXPECT_EQ(membersOf(copy), membersOf(set));
    copy = Set();
    EXPECT_EQ(copy.begin(), copy.end());
    // Neither assigning nor emptying a plain set deletes its members.
    EXPECT_EQ(deaths, 0);
}

// Both integers hold 1, yet both pointers stay, because members are compared by address and not by
// the value behind them.
TEST(PrioritySet, EqualContentIsStillTwoMembers)
{
    int x = 1, y = 1;
    TRVPrioritySet<int*> set;
    set.insert(&x);
    set.insert(&y);
    EXPECT_EQ(std::vector<int*>(set.begin(), set.end()), (std::vector<int*>{&x, &y}));
    EXPECT_EQ(set.find(&y), set.begin() + 1);
}

TEST(PtrContainer, OwnershipAtDestructionDecides)
{
    // The ownership given at construction is not what counts, but the value in force when the
    // container goes. The last row shows that a value other than the two named ones deletes
    // nothing.
    const struct {
        const char* name;
        TRVOwnership built;
        TRVOwnership atEnd;
        int deaths;
    } cases[] = {
        {"owned", OWNERSHIP_OWNED, OWNERSHIP_OWNED, 2},
        {"not owned", OWNERSHIP_NOT_OWNED, OWNERSHIP_NOT_OWNED, 0},
        {"owned, then released", OWNERSHIP_OWNED, OWNERSHIP_NOT_OWNED, 0},
        {"borrowed, then owned", OWNERSHIP_NOT_OWNED, OWNERSHIP_OWNED, 2},
        {"other value", static_cast<TRVOwnership>(2), static_cast<TRVOwnership>(2), 0},
    };
    for (const auto& c : cases) {
        int deaths = 0;
        Member* a = new Member(deaths);
        Member* b = new Member(deaths);
        {
            Container container(c.built);
            EXPECT_EQ(container.getOwnership(), c.built);
            container.insert(a);
            container.insert(nullptr);   // skipped by the owning destructor
            container.insert(b);
            // A second insert of the same pointer adds no entry, so the owning destructor deletes
            // a once and the count stays at 2.
            container.insert(a);
            container.setOwnership(c.atEnd);
            EXPECT_EQ(container.getOwnership(), c.atEnd);
        }
        EXPECT_EQ(deaths, c.deaths) << c.name;
        // If the container left the members alone, they are still the test's to delete.
        if (c.deaths == 0) {
            delete a;
            delete b;
        }
    }
}

TEST(PtrContainer, AssigningASetDeletesNothing)
{
    int deaths = 0;
    Member kept(deaths);
    Container container(OWNERSHIP_OWNED);
    container.insert(&kept);
    // The cast selects the assignment of the set, which drops the pointers without deleting them.
    // It also empties the owning container before its destructor runs, which matters because kept
    // lives on the stack.
    static_cast<Set&>(container) = Set();
    EXPECT_EQ(container.begin(), container.end());
    EXPECT_EQ(deaths, 0);
}

}  // namespace
