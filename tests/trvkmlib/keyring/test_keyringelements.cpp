// The element library: iteration, searches, the default key, copies.
#include "keyringtest.h"

#include <cstring>

using namespace keyringtest;

namespace {

// Byte i is seed + 7i modulo 256, so filled(10, 1) runs 1, 8, 15 up to 64. A shorter block with
// the same seed is a prefix of a longer one, which the searches use to check lengths.
Bytes filled(size_t size, unsigned char seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(seed + i * 7);
    return bytes;
}

// label, subject, public key, private key, certificates per element.
struct Ring {
    // The first two elements share a subject, the third has blocks longer than 32767 bytes, and
    // only the last has both positions 4 and 5 filled, counting from 0. The tests depend on this
    // order and these differences.
    Ring()
    {
        const Bytes none;
        add({textBlock("request"), filled(10, 1), {}, filled(20, 2), filled(30, 3)});
        add({textBlock("cert"), filled(10, 1), {}, filled(20, 4), {}, filled(40, 5)}, WEBDB_FLAG_TRUSTED);
        add({textBlock("certs"), filled(40000, 6), {}, filled(33000, 7), {}, filled(40, 8)});
        add({textBlock("default"), filled(10, 9), filled(5, 10), filled(20, 11), filled(30, 12), filled(40, 13)});
    }
    // A method of its own because ASSERT_EQ returns from the function it is in and cannot be used
    // in a constructor. On failure only this call ends; the constructor goes on with the next
    // element.
    void add(const std::vector<Bytes>& blocks, unsigned char flags = 0)
    {
        ASSERT_EQ(webdb_append_element(&ring.head.list, makeElement(blocks, flags)), 0);
    }
    Head ring;
};

// Answers "(none)" for a missing element or label, so a failed search shows as a text mismatch
// instead of a null dereference. Reading the block as a C string relies on the zero that textBlock
// appends.
std::string labelOf(const _WEBDB* element)
{
    return element != nullptr && element->data[WEBDB_LABEL] != nullptr
               ? std::string(reinterpret_cast<const char*>(element->data[WEBDB_LABEL]))
               : std::string("(none)");
}

TEST(KeyRingElements, IterationVisitsEveryElementAndStartsOverAfterTheEnd)
{
    Ring r;
    std::vector<std::string> seen;
    void* cursor = nullptr;
    for (int round = 0; round < 6; ++round) {
        // Each result is released here while the ring releases its own elements, so the two must
        // not share storage.
        Element copy(webdb_getnext(r.ring.head, &cursor));
        seen.push_back(labelOf(copy.element));
    }
    // The fifth call returns the first element again with no null in between, so a loop that waits
    // for null would not end on a filled ring.
    EXPECT_EQ(seen, (std::vector<std::string> {"request", "cert", "certs", "default", "request", "cert"}));
    EXPECT_EQ(webdb_getnext(r.ring.head, nullptr), nullptr);
    Head empty;
    cursor = nullptr;
    EXPECT_EQ(webdb_getnext(empty.head, &cursor), nullptr);
}

TEST(KeyRingElements, SearchesMatchWholeBlocksOnly)
{
    Ring r;
    Element byLabel(webdb_getentrybylabel(r.ring.head, "cert"));
    EXPECT_EQ(labelOf(byLabel.element), "cert");
    EXPECT_EQ(webdb_getentrybylabel(r.ring.head, "cer"), nullptr);
    EXPECT_EQ(webdb_getentrybylabel(r.ring.head, "certs "), nullptr);
    EXPECT_EQ(webdb_getentrybylabel(r.ring.head, nullptr), nullptr);

    // Lengths above 32767 are found: the length is the header field's
    // unsigned 16 bits.
    const Bytes bigName = filled(40000, 6);
    // Read as a signed 16-bit number, 40000 would be -25536 and the comparison would miss.
    Element byName(webdb_getentrybyname(r.ring.head, reinterpret_cast<const char*>(bigName.data()), 40000));
    EXPECT_EQ(labelOf(byName.element), "certs");
    const Bytes bigKey = filled(33000, 7);
    Element byKey(webdb_getentrybykey(r.ring.head, reinterpret_cast<const char*>(bigKey.data()), 33000));
    EXPECT_EQ(labelOf(byKey.element), "certs");
    // These are the first 32999 bytes of the stored key, so only the length can rule out a match.
    EXPECT_EQ(webdb_getentrybykey(r.ring.head, reinterpret_cast<const char*>(bigKey.data()), 32999), nullptr);

    // The first of two with the same subject.
    const Bytes name = filled(10, 1);
    Element first(webdb_getentrybyname(r.ring.head, reinterpret_cast<const char*>(name.data()), 10));
    EXPECT_EQ(labelOf(first.element), "request");
    EXPECT_EQ(webdb_getentrybyname(r.ring.head, reinterpret_cast<const char*>(name.data()), 9), nullptr);
}

TEST(KeyRingElements, DefaultKeyIsTheFirstWithKeyAndCertificatesEvenTheLast)
{
    Ring r;
    Element found(webdb_getdefaultpriv(r.ring.head));
    EXPECT_EQ(labelOf(found.element), "default");
    // With one element, the first node is also the last, so a search that stops before the final
    // node would find nothing here.
    Head alone;
    ASSERT_EQ(webdb_append_element(&alone.head.list, makeElement({textBlock("only"), {}, {}, {}, {1}, {2}})), 0);
    Element only(webdb_getdefaultpriv(alone.head));
    EXPECT_EQ(labelOf(only.element), "only");
    Head none;
    EXPECT_EQ(webdb_getdefaultpriv(none.head), nullptr);
}

TEST(KeyRingElements, CopiesAreDeepAndWhole)
{
    Ring r;
    const _WEBDB* original = r.ring.elements().back();
    Element copy(webdb_dupwebdb(original));
    ASSERT_NE(copy.element, nullptr);
    EXPECT_EQ(copy.element->flags, original->flags);
    for (unsigned int block = 0; block < WEBDB_BLOCKS; ++block) {
        EXPECT_EQ(blockOf(copy.element, block), blockOf(original, block)) << block;
        // Absent blocks are null in both elements, so the check for separate storage makes sense
        // only where there is data.
        if (original->data[block] != nullptr) {
            EXPECT_NE(copy.element->data[block], original->data[block]) << block;
        }
    }
    EXPECT_EQ(webdb_dupwebdb(nullptr), nullptr);
    int error = 0;
    // Empty input is no error, just no block; makeElement relies on this to leave blocks absent.
    EXPECT_EQ(webdb_dupdata(original->data[0], 0, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(webdb_append_element(nullptr, nullptr), TRVKM_ERR_NULL_PARAMETER);
    webdb_freewebdb(nullptr);
    webdb_freeel(nullptr);
}

}  // namespace
