/*
 * Checks when the two owning pointers delete what they hold, by counting live objects.
 * Constructors raise a counter and destructors lower it, so each expectation reads the effect of a
 * reset, a release or a scope's end straight from that number.
 */
#include "trvautoptr.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Counted {
    explicit Counted(int* live) : m_live(live) { ++*m_live; }
    virtual ~Counted() { --*m_live; }
    int* m_live;
};

// Destroying a Derived lowers live through the base destructor and also raises derivedGone, which
// shows that the derived part ran.
struct Derived : Counted {
    Derived(int* live, int* derivedGone) : Counted(live), m_gone(derivedGone) {}
    ~Derived() override { ++*m_gone; }
    int* m_gone;
};

TEST(TRVAutoPtr, ResetToTheHeldPointerKeepsTheObject)
{
    int live = 0;
    TRVAutoPtr<Counted> p(new Counted(&live));
    // A reset that deleted first would leave p holding a freed object, and live would drop to 0.
    p.reset(p.get());
    EXPECT_EQ(live, 1);
    EXPECT_EQ((*p).m_live, &live);
    // The second object exists before the first is deleted, so live goes 1, 2, 1.
    p.reset(new Counted(&live));
    EXPECT_EQ(live, 1);
    p.reset(nullptr);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(p.get(), nullptr);
}

TEST(TRVAutoPtr, ReleasedObjectOutlivesTheScope)
{
    int live = 0;
    Counted* kept = nullptr;
    {
        TRVAutoPtr<Counted> p(new Counted(&live));
        kept = p.release();
        EXPECT_EQ(p.get(), nullptr);
    }
    EXPECT_EQ(live, 1);
    delete kept;
    EXPECT_EQ(live, 0);
}

TEST(TRVAutoPtr, ExceptionBeforeHandOverFreesThroughVirtualDestructor)
{
    int live = 0;
    int derivedGone = 0;
    try {
        TRVAutoPtr<Counted> p(new Derived(&live, &derivedGone));
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(live, 0);
    EXPECT_EQ(derivedGone, 1);
}

struct ArrayElement {
    ArrayElement() { ++s_live; }
    ~ArrayElement() { --s_live; }
    // The counter is static because new[] default-constructs the elements and cannot pass them a
    // pointer.
    static int s_live;
};
int ArrayElement::s_live = 0;

TEST(TRVAutoArrayPtr, FreesTheWholeArray)
{
    {
        TRVAutoArrayPtr<ArrayElement> a(new ArrayElement[4]);
        EXPECT_EQ(ArrayElement::s_live, 4);
        a.reset(a.get());
        EXPECT_EQ(ArrayElement::s_live, 4);
        a.reset(new ArrayElement[2]);
        EXPECT_EQ(ArrayElement::s_live, 2);
    }
    EXPECT_EQ(ArrayElement::s_live, 0);
}

}  // namespace
