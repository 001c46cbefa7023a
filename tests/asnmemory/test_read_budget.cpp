// What hostile input can make a read hold: deep and wide shapes of the
// runtime's and the X.509 types, each read with the allocator's own count
// of the peak (not the runtime's), which must stay within
// ASN_READ_COST_FACTOR * length + ASN_READ_COST_CONSTANT; shapes that would
// cost more are refused with ASN_INVALID_ENCODING, and valid CRLs of every
// benchmark size still read and write back unchanged, at most 1 KB an entry.
#include "derbuild.h"
#include "asn_read_budget.h"
#include "asn_test_node.h"
#include "asn_test_util.h"
#include "asnbase.h"
#include "asn_x500name.h"
#include "certificatelist.h"
#include "generalname.h"
#include "heapcount.h"
#include "x509_certificate.h"
#include "x509_extensions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace asntest;

namespace {

using trvtest::cat;
using trvtest::tlv;

// A record of OPTIONAL members only: "30 00" makes all of them (some 3 KB).
struct Sparse : asn_sequence {
    GeneralName a, h;
    asn_x500name b;
    asn_integer c, d;
    asn_octetstring e, f;
    asn_oid g;
    explicit Sparse(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        for (asn_object* o : {static_cast<asn_object*>(&a), static_cast<asn_object*>(&b),
                              static_cast<asn_object*>(&c), static_cast<asn_object*>(&d),
                              static_cast<asn_object*>(&e), static_cast<asn_object*>(&f),
                              static_cast<asn_object*>(&g), static_cast<asn_object*>(&h)}) {
            o->set_optional(1);
            register_child(o);
        }
    }
};

Bytes repeat(const Bytes& unit, size_t n)
{
    Bytes out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

const Bytes kTime = hex("17 0D 32 36 30 31 30 31 30 30 30 30 30 30 5A");
const Bytes kAlgorithm = hex("30 03 06 01 2A");
const Bytes kSignature = hex("03 01 00");

Bytes crl(const Bytes& issuer, const Bytes& revoked)
{
    return tlv(0x30, cat({tlv(0x30, cat({kAlgorithm, issuer, kTime, revoked})), kAlgorithm, kSignature}));
}

Bytes certificate(const Bytes& subject, const Bytes& extensions)
{
    const Bytes spki = tlv(0x30, cat({kAlgorithm, kSignature}));
    const Bytes tbs = tlv(0x30, cat({hex("A0 03 02 01 02 02 01 01"), kAlgorithm, hex("30 00"),
                                     tlv(0x30, cat({kTime, kTime})), subject, spki, extensions}));
    return tlv(0x30, cat({tbs, kAlgorithm, kSignature}));
}

// n levels of SEQUENCE OF Node, each also holding `wide` empty lists.
Bytes deep_and_wide(int levels, size_t wide)
{
    Bytes inner = tlv(0x30, repeat(hex("30 00"), wide));
    for (int i = 1; i < levels; ++i)
        inner = tlv(0x30, cat({inner, repeat(hex("30 00"), wide)}));
    return inner;
}

typedef std::function<int(r_buffer_t&)> Reader;

template <class T>
Reader reader()
{
    return [](r_buffer_t& view) {
        T object;
        return object.read(view);
    };
}

// A member read on its own, its record not being read: the read is the
// outermost one all the same.
Reader member_reader()
{
    return [](r_buffer_t& view) {
        struct Holder : asn_sequence {
            asn_sequence_of<Sparse> list;
            Holder() { asn_register_members(*this, list); }
        } holder;
        return holder.list.read(view);
    };
}

struct Shape {
    const char* name;
    Reader read;
    Bytes in;
    int rc;
};

std::vector<Shape> shapes()
{
    const size_t n = 20000;
    const Bytes extension = hex("30 05 06 01 2A 04 00");
    const Bytes entry = tlv(0x30, cat({hex("02 01 01"), kTime}));
    const Bytes oid = tlv(0x06, cat({hex("2A"), repeat(hex("01"), 100000)}));
    Bytes segments = tlv(0x04, repeat(hex("41"), 100000));
    for (int i = 1; i < 64; ++i)
        segments = tlv(0x24, segments);
    return {
        {"CrlOfMinimalEntries", reader<CertificateList>(), crl(hex("30 00"), tlv(0x30, repeat(entry, n))), 0},
        {"CrlEntriesWithEmptyExtensions", reader<CertificateList>(),
         crl(hex("30 00"), tlv(0x30, repeat(tlv(0x30, cat({hex("02 01 01"), kTime, hex("30 00")})), n))), 0},
        {"CrlEntryWithManyExtensions", reader<CertificateList>(),
         crl(hex("30 00"), tlv(0x30, tlv(0x30, cat({hex("02 01 01"), kTime, tlv(0x30, repeat(extension, n))})))), 0},
        {"CrlIssuerOfEmptyRdns", reader<CertificateList>(), crl(tlv(0x30, repeat(hex("31 00"), n)), hex("")), 0},
        {"CrlIssuerRdnOfManyAvas", reader<CertificateList>(),
         crl(tlv(0x30, tlv(0x31, repeat(hex("30 05 06 01 2A 05 00"), n))), hex("")), 0},
        {"CertificateSubjectOfOneAvaRdns", reader<x509_certificate>(),
         certificate(tlv(0x30, repeat(hex("31 07 30 05 06 01 2A 05 00"), n)), hex("")), 0},
        {"CertificateOfManyExtensions", reader<x509_certificate>(),
         certificate(hex("30 00"), tlv(0xA3, tlv(0x30, repeat(extension, n)))), 0},
        {"CertificateExtensionWithLongOid", reader<x509_certificate>(),
         certificate(hex("30 00"), tlv(0xA3, tlv(0x30, tlv(0x30, cat({oid, hex("04 00")}))))), 0},
        {"NameOfEmptyIndefiniteRdns", reader<asn_x500name>(), tlv(0x30, repeat(hex("31 80 00 00"), n)), 0},
        {"GeneralNamesOfIpv4Addresses", reader<asn_sequence_of<GeneralName>>(),
         tlv(0x30, repeat(hex("87 04 C0 00 02 01"), n)), 0},
        {"GeneralNamesOfShortDnsNames", reader<asn_sequence_of<GeneralName>>(),
         tlv(0x30, repeat(hex("82 04 61 2E 69 6F"), n)), 0},
        {"NodeListOfLeaves", reader<Node>(), tlv(0x30, repeat(hex("02 01 00"), n)), 0},
        {"NodeListOfEmptyLists", reader<Node>(), tlv(0x30, repeat(hex("30 00"), n)), 0},
        {"NodesDeepAndWide", reader<Node>(), deep_and_wide(63, n / 63), 0},
        {"SegmentedStringDeep", reader<asn_octetstring>(), segments, 0},
        {"AnyOfEmptyElements", reader<asn_any>(), tlv(0x30, repeat(hex("30 00"), n)), 0},
        // A few bytes make a large object: refused once past the budget.
        {"GeneralNamesOfEmptyDnsNames", reader<asn_sequence_of<GeneralName>>(),
         tlv(0x30, repeat(hex("82 00"), n)), ASN_INVALID_ENCODING},
        {"ListOfEmptySparseRecords", reader<asn_sequence_of<Sparse>>(), tlv(0x30, repeat(hex("30 00"), n)),
         ASN_INVALID_ENCODING},
        {"MemberListOfEmptySparseRecords", member_reader(), tlv(0x30, repeat(hex("30 00"), n)),
         ASN_INVALID_ENCODING},
        {"IndefiniteListOfEmptySparseRecords", reader<asn_sequence_of<Sparse>>(),
         cat({hex("30 80"), repeat(hex("30 80 00 00"), n), hex("00 00")}), ASN_INVALID_ENCODING},
        {"NodesOfSparseLists", reader<asn_sequence_of<asn_sequence_of<Sparse>>>(),
         tlv(0x30, repeat(tlv(0x30, repeat(hex("30 00"), 100)), n / 100)), ASN_INVALID_ENCODING},
    };
}

class ReadBudget : public testing::TestWithParam<Shape> {};

TEST_P(ReadBudget, PeakStaysWithinTheBound)
{
    const Shape& s = GetParam();
    r_buffer_t view(s.in.data(), s.in.size());
    size_t peak;
    int rc;
    {
        HeapPeak heap;
        rc = s.read(view);
        peak = heap.peak();
    }
    EXPECT_EQ(rc, s.rc);
    EXPECT_EQ(view.length, rc ? s.in.size() : 0u);
    EXPECT_LE(peak, asn_read_budget::limit_for(s.in.size())) << s.in.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadBudget, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

// The entries bench/crl/make-crls.py writes: a 16-byte serial, a date and,
// by shape, no extensions, a reason code on every other entry, or a reason
// code and an invalidity date on every entry, as large CAs write them.
enum EntryShape { BARE, MIXED, REASONS };

Bytes benchmark_crl(size_t entries, EntryShape shape = MIXED)
{
    const Bytes serial = hex("02 10 5A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01");
    const Bytes reason = hex("30 0C 30 0A 06 03 55 1D 15 04 03 0A 01 01");
    const Bytes reason_and_date = hex("30 26 30 0A 06 03 55 1D 15 04 03 0A 01 01"
                                      "   30 18 06 03 55 1D 18 04 11 18 0F 32 30 32 35 31 32 33 31 30 30 30 30 30 30 5A");
    Bytes list;
    list.reserve(entries * 80);
    for (size_t i = 0; i < entries; ++i) {
        const Bytes none;
        const Bytes& extensions = shape == REASONS ? reason_and_date : shape == MIXED && i % 2 ? reason : none;
        const Bytes one = tlv(0x30, cat({serial, kTime, extensions}));
        list.insert(list.end(), one.begin(), one.end());
    }
    const Bytes issuer = hex("30 17 31 15 30 13 06 03 55 04 03 0C 0C 42 65 6E 63 68 6D 61 72 6B 20 43 41");
    return crl(issuer, tlv(0x30, list));
}

TEST(ReadBudgetValid, BenchmarkSizedCrlsReadAndWriteBack)
{
    for (size_t entries : {1000u, 16000u, 128000u}) {
        const Bytes in = benchmark_crl(entries);
        CertificateList list;
        r_buffer_t view(in.data(), in.size());
        size_t peak;
        {
            HeapPeak heap;
            ASSERT_EQ(list.read(view), 0) << entries;
            peak = heap.peak();
        }
        EXPECT_LE(peak, asn_read_budget::limit_for(in.size())) << entries;
        // The count sees the entries themselves (it is not blind).
        EXPECT_GE(peak, entries * sizeof(RevokedCertificate)) << entries;
        EXPECT_EQ(list.tbsCertList.revokedCertificates.get_child_count(), static_cast<int>(entries));
        buffer_t out;
        ASSERT_EQ(list.write(out), 0);
        EXPECT_TRUE(r_buffer_t(in.data(), in.size()) == out) << entries;
    }
}

// A decoded entry, with its share of the list and of the bytes kept for the
// first write, costs at most 1 KB of heap, and still once written: also an
// entry that carries a reason code and an invalidity date.
TEST(CrlEntryHeap, AtMostOneKilobyteDecodedAndWritten)
{
    const size_t entries = 16000;
    for (EntryShape shape : {BARE, MIXED, REASONS}) {
        const Bytes in = benchmark_crl(entries, shape);
        size_t decoded, written;
        {
            HeapPeak heap;
            CertificateList list;
            r_buffer_t view(in.data(), in.size());
            ASSERT_EQ(list.read(view), 0) << shape;
            decoded = heap.peak();
            buffer_t out;
            ASSERT_EQ(list.write(out), 0) << shape;
            written = heap.peak();
            EXPECT_TRUE(r_buffer_t(in.data(), in.size()) == out) << shape;
        }
        EXPECT_LE(decoded, entries * 1024) << shape;
        EXPECT_LE(written, entries * 1024) << shape;
    }
}

// The budget belongs to one read: a refused read leaves nothing behind for
// the next, and the same object then reads a fine value.
TEST(ReadBudgetValid, RefusalDoesNotCarryOver)
{
    const Bytes hostile = tlv(0x30, repeat(hex("30 00"), 20000));
    const Bytes fine = tlv(0x30, repeat(hex("30 00"), 3));
    asn_sequence_of<Sparse> list;
    r_buffer_t bad(hostile.data(), hostile.size());
    EXPECT_EQ(list.read(bad), ASN_INVALID_ENCODING);
    EXPECT_FALSE(list.is_present());
    r_buffer_t good(fine.data(), fine.size());
    ASSERT_EQ(list.read(good), 0);
    EXPECT_EQ(list.get_child_count(), 3);
    EXPECT_EQ(der(list), to_hex(fine));
}

// Within the constant anything reads: a short list of heavy records is fine.
TEST(ReadBudgetValid, SmallInputsAreNeverRefused)
{
    const Bytes in = tlv(0x30, repeat(hex("30 00"), 15));
    asn_sequence_of<Sparse> list;
    EXPECT_EQ(read_all(list, in), 0);
    EXPECT_EQ(list.get_child_count(), 15);
}

}  // namespace
