// The runtime object, the known-OID registry, the ANY hooks and the reuse
// of cached encodings.
#include "asnbase.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace asntest;

namespace {

// Extends two parallel arrays by one entry: the name at an index belongs to the arcs at the same
// index. The registry takes over the new storage and nothing here frees it. On an empty registry
// the array pointer may be null, and realloc then acts as malloc.
void add_known_oid(const char* name, std::initializer_list<unsigned long> arcs)
{
    const unsigned n = known_OID_count + 1;
    known_OID_names = static_cast<asn_oid_name_t**>(std::realloc(known_OID_names, n * sizeof(void*)));
    known_OID_values = static_cast<asn_oid_value_t**>(std::realloc(known_OID_values, n * sizeof(void*)));
    auto* text = new asn_oid_name_t{static_cast<char*>(std::malloc(std::strlen(name) + 1))};
    std::strcpy(text->name, name);
    auto* value = new asn_oid_value_t{static_cast<unsigned long*>(std::malloc(arcs.size() * sizeof(unsigned long))),
                                      static_cast<unsigned>(arcs.size())};
    std::copy(arcs.begin(), arcs.end(), value->arcs);
    known_OID_names[known_OID_count] = text;
    known_OID_values[known_OID_count] = value;
    // Raised last, when both arrays have their new entry.
    known_OID_count = n;
}

TEST(AsnRuntime, KnownOidRegistryIsUsedAndReleasedByInit)
{
    AsnInitialize();
    ASSERT_EQ(known_OID_count, 0u);   // the toolkit registers nothing
    add_known_oid("rsaEncryption", {1, 2, 840, 113549, 1, 1, 1});
    add_known_oid("commonName", {2, 5, 4, 3});
    asn_oid o;
    ASSERT_EQ(o.set_value("commonName"), 0);
    EXPECT_EQ(der(o), "0603550403");
    buffer_t name;
    ASSERT_EQ(o.display_name(name), 0);
    EXPECT_EQ(text(name), "commonName");
    name.clear();
    EXPECT_EQ(o.display_name_printable(name), 0);
    EXPECT_EQ(text(name), "commonName");
    EXPECT_EQ(o.set_value("commonname"), ASN_CANT_CONVERT);   // exact comparison
    {
        // The block ends the object's life before the checks below, so both its constructor and
        // its destructor have run by then.
        init_t unload;   // what the library's unload runs
    }
    EXPECT_EQ(known_OID_count, 0u);
    EXPECT_EQ(known_OID_names, nullptr);
    // The OID still has its arcs, but no registered name matches them now.
    EXPECT_EQ(o.display_name(name), ASN_CANT_CONVERT);
}

// The hooks are plain functions without captures, so the test steers and counts them through these
// globals.
int g_preparse_result = 0;
int g_preencodes = 0;
int preparse(asn_any*) { return g_preparse_result; }
// Accepts the first encoding and refuses from the second on, which lets one object show both
// outcomes.
int preencode(asn_any*) { ++g_preencodes; return g_preencodes > 1 ? ASN_INVALID_VALUE : 0; }

TEST(AsnRuntime, AnyHooks)
{
    asn_any any;
    any.set_preparse(preparse);
    any.set_preencode(preencode);
    g_preparse_result = ASN_INVALID_VALUE;
    // A non-zero answer from the pre-parse hook becomes the result of the read; the same octets
    // are accepted once the hook returns 0.
    EXPECT_EQ(read_all(any, hex("05 00")), ASN_INVALID_VALUE);
    g_preparse_result = 0;
    ASSERT_EQ(read_all(any, hex("05 00")), 0);
    EXPECT_EQ(der(any), "0500");
    EXPECT_EQ(der(any), "error 04E80016");   // the pre-encode hook's answer
}

// An INTEGER that counts how often its contents are encoded.
struct CountingInteger : asn_integer {
    // Mutable because encode_value is const.
    mutable int encodes = 0;
    int encode_value(buffer_t& b) const override
    {
        ++encodes;
        return asn_integer::encode_value(b);
    }
};

// A write keeps no bytes; an encoding someone asked for is kept and every
// later write takes it until a change below invalidates it.
TEST(AsnRuntime, WritesReuseAnEncodingAskedFor)
{
    struct Pair : asn_sequence {
        CountingInteger a, b;
        explicit Pair(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
        {
            register_child(&a);
            register_child(&b);
        }
    };
    asn_sequence_of<Pair> list;
    for (int i = 0; i < 3; ++i) {
        Pair* p = list.add_element();
        p->a.set_value(i);
        p->b.set_value(-i);
    }
    // Asking here encodes each integer once and keeps the result. The two der calls that follow
    // take the kept bytes, so the counters stay at 1.
    ASSERT_EQ(list.get_encoding(), 0);
    const std::string first = der(list);
    EXPECT_EQ(der(list), first);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i]->a.encodes, 1);
        EXPECT_EQ(list[i]->b.encodes, 1);
    }
    // The change reaches the list through the parents of b. The next der must encode b again,
    // which brings its counter to 2.
    list[1]->b.set_value(9);
    EXPECT_FALSE(list.is_encoding_valid());
    const std::string second = der(list);
    EXPECT_NE(second, first);
    EXPECT_EQ(list[1]->b.encodes, 2);
    EXPECT_EQ(list.check_encode_flags(1), 1);
    EXPECT_EQ(der(list), second);
}

TEST(AsnRuntime, EmptyPermittedDecidesAnEmptyComposite)
{
    struct AllOptional : asn_sequence {
        asn_integer a;
        AllOptional()
        {
            a.set_optional(1);
            register_child(&a);
        }
    } s;
    // The only child is optional and unset, so the permission alone decides: with it the sequence
    // is written as 30 00, without it the sequence is absent. Once a child has a value, the
    // sequence is present even with the permission off.
    EXPECT_TRUE(s.is_present());
    EXPECT_EQ(der(s), "3000");
    s.set_empty_permitted(0);
    EXPECT_FALSE(s.is_present());
    s.a.set_value(1);
    EXPECT_TRUE(s.is_present());
    EXPECT_EQ(s.get_empty_permitted(), 0);

    asn_sequence fixed(4, ASN_ORDINARY);   // room reserved for four children
    asn_integer x;
    fixed.register_child(&x);
    EXPECT_EQ(fixed.get_child(0), &x);
    // Index 1 lies within the reserved room but has no child, so it gives null, as does the index
    // -1 below.
    EXPECT_EQ(fixed.get_child(1), nullptr);
    EXPECT_EQ(fixed[-1], nullptr);
}

} // namespace
