/*
 * Checks that a key item keeps its key and the DER of its label, that copies do not follow later
 * changes, and that the container of key items follows its position and ownership rules. Items
 * derived from TRVKeyItem count themselves, which makes deletions by the container visible. The
 * container stores the very pointers it is given, so the tests can compare addresses to follow an
 * item through insertion and removal.
 */
#include "trvasnexception.h"
#include "trvkeyitem.h"
#include "trvkeyitemcontainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

struct Label
{
    explicit Label(const char* text) { EXPECT_EQ(value.set_value_C(text), 0); }
    asn_UTF8String value;
};

// Reads the label back as plain text, the reverse of what Label does.
std::string textOf(const asn_UTF8String& label)
{
    buffer_t out;
    EXPECT_EQ(label.get_value_C(out, '?'), 0);
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

// The length comes from strlen, so the blob excludes the terminating zero and the text cannot
// contain one.
TRVKRYKey keyOf(const char* bytes)
{
    return TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_PKCS11,
                     r_buffer_t(reinterpret_cast<const unsigned char*>(bytes), std::strlen(bytes)));
}

TEST(TRVKeyItem, KeepsTheKeyAndTheLabelsDER)
{
    TRVKRYKey key = keyOf("token key reference");
    TRVKeyItem item(key, Label("label").value);
    // Tag 0c, length 5, then the five characters of the label.
    EXPECT_EQ(bytesOf(item.getLabel()), (Bytes{0x0c, 0x05, 'l', 'a', 'b', 'e', 'l'}));
    // Compares addresses, not contents: the item's key refers to the same blob storage as the key
    // it was built from.
    EXPECT_EQ(item.getKey().getKeyBlob().getValue(), key.getKeyBlob().getValue());
    EXPECT_EQ(item.getKey().getFormat(), TRVKRYKey::FORMAT_PKCS11);
    asn_UTF8String decoded;
    EXPECT_EQ(&item.getLabel(decoded), &decoded);
    EXPECT_EQ(textOf(decoded), "label");
}

TEST(TRVKeyItem, CopiesAndAssignmentsAreIndependentRecords)
{
    TRVKeyItem item(keyOf("first"), Label("a").value);
    TRVKeyItem copy(item);
    TRVKeyItem assigned(keyOf("second"), Label("b").value);
    assigned = item;
    // Both parts of the source change after the copy and the assignment, so a record shared with
    // either would show "changed" or "third" below.
    item.setLabel(Label("changed").value);
    item.setKey(keyOf("third"));
    for (const TRVKeyItem* other : {&copy, &assigned}) {
        EXPECT_EQ(bytesOf(other->getLabel()), (Bytes{0x0c, 0x01, 'a'}));
        EXPECT_EQ(bytesOf(other->getKey().getKeyBlob()), (Bytes{'f', 'i', 'r', 's', 't'}));
    }
    const TRVKeyItem& same = assigned;
    assigned = same;
    EXPECT_EQ(bytesOf(assigned.getLabel()), (Bytes{0x0c, 0x01, 'a'}));
}

TEST(TRVKeyItem, LabelWithoutValueIsRefusedAndTheItemKept)
{
    TRVKeyItem item(keyOf("k"), Label("a").value);
    // No value is ever set here, so encoding the label fails. The setter has to throw before it
    // touches the stored label, which is why "a" is still there afterwards.
    asn_UTF8String unset;
    EXPECT_THROW(item.setLabel(unset), TRVASNException);
    EXPECT_EQ(bytesOf(item.getLabel()), (Bytes{0x0c, 0x01, 'a'}));
    EXPECT_THROW(TRVKeyItem(keyOf("k"), unset), TRVASNException);
}

// Counts the items alive, to see which the containers delete.
class CountedItem : public TRVKeyItem
{
public:
    // The counter is held by reference and changed again in the destructor, so it must outlive the
    // item.
    explicit CountedItem(int& alive) : TRVKeyItem(TRVKRYKey(), Label("x").value), m_alive(alive) { ++m_alive; }
    ~CountedItem() override { --m_alive; }

private:
    int& m_alive;
};

TEST(TRVKeyItemContainer, PositionsAndRefusals)
{
    TRVKeyItemContainer list(OWNERSHIP_OWNED);
    int alive = 0;
    TRVKeyItem* a = new CountedItem(alive);
    TRVKeyItem* b = new CountedItem(alive);
    TRVKeyItem* c = new CountedItem(alive);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.front(), nullptr);
    EXPECT_EQ(list.back(), nullptr);
    EXPECT_EQ(list.pop_front(), nullptr);
    EXPECT_EQ(list.pop_back(), nullptr);
    // Index 0 equals the size of the empty list. Insertion works only in front of an existing
    // item, so the first one has to come through push_back or push_front.
    EXPECT_FALSE(list.insert(0, a)) << "an index equal to the size is refused";
    EXPECT_FALSE(list.push_back(nullptr));
    EXPECT_FALSE(list.push_front(nullptr));
    EXPECT_TRUE(list.push_back(b));
    EXPECT_TRUE(list.push_front(a));
    EXPECT_FALSE(list.insert(1, nullptr));
    // The list is a, b at this point: index 2 equals the size and is refused, while index 1 puts c
    // between them.
    EXPECT_FALSE(list.insert(2, c));
    EXPECT_TRUE(list.insert(1, c));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], c);
    EXPECT_EQ(list[2], b);
    // Reading past the end gives null instead of throwing, and erase answers a bad index the same
    // way.
    EXPECT_EQ(list[3], nullptr);
    const TRVKeyItemContainer& view = list;
    EXPECT_EQ(view[1], c);
    EXPECT_EQ(view.front(), a);
    EXPECT_EQ(view.back(), b);
    EXPECT_EQ(list.erase(3), nullptr);
    EXPECT_EQ(list.erase(1), c);
    EXPECT_EQ(list.size(), 2u);
    // The erase call handed c back without deleting it, even from an owning list, so the caller
    // frees it; a and b remain alive.
    delete c;
    EXPECT_EQ(alive, 2);
}

struct OwnershipCase
{
    TRVOwnership ownership;
    int aliveAfter;  // of three items, one popped
};

TEST(TRVKeyItemContainer, OwningDeletesWhatItStillHolds)
{
    // Three items are made and one is popped. An owning list deletes the other two, leaving 1
    // alive, while a non-owning list leaves 3. The value 2 matches neither enumerator and behaves
    // as not owned.
    const OwnershipCase cases[] = {{OWNERSHIP_OWNED, 1}, {OWNERSHIP_NOT_OWNED, 3}, {TRVOwnership(2), 3}};
    for (const OwnershipCase& c : cases) {
        int alive = 0;
        std::vector<TRVKeyItem*> made;
        TRVKeyItem* popped = nullptr;
        {
            TRVKeyItemContainer list(c.ownership);
            for (int i = 0; i < 3; ++i) {
                made.push_back(new CountedItem(alive));
                list.push_back(made.back());
            }
            // Popping ends the container's claim, so this item survives the scope even when the
            // list owns its contents.
            popped = list.pop_back();
        }
        EXPECT_EQ(alive, c.aliveAfter) << int(c.ownership);
        EXPECT_EQ(popped, made.back());
        // Only here are the first two items still alive; deleting them in the owned case would
        // free them twice.
        if (c.ownership != OWNERSHIP_OWNED) {
            delete made[0];
            delete made[1];
        }
        delete popped;
        EXPECT_EQ(alive, 0);
    }
}

} // namespace
