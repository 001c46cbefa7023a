// The element a caller reads keeps its contents octets when a write would
// give them back, and its first write takes them.  The oracle: every
// record fixture and fuzz seed that reads is read twice, once as the
// caller's element and once within an enclosing read (which keeps
// nothing and so writes by encoding every level); both must show the same
// state in every object after the read, write the same bytes, and show the
// same state after the write, also after a change deep down and through
// either encoding call.
#include "asn_any.h"
#include "asn_boolean.h"
#include "asn_choice.h"
#include "asn_explicit.h"
#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_octetstring.h"
#include "asn_read_budget.h"
#include "asn_record.h"
#include "asn_sequence_of.h"
#include "asn_test_util.h"
#include "asn_wexotime.h"
#include "certificatelist.h"
#include "certificationrequest.h"
#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "rsaprivatekey.h"
#include "rsapublickey.h"
#include "trvasncrlrecord.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnsigneddata.h"
#include "trvasnsigneddatacontentinfo.h"
#include "trvpkcs11asnkeyrecord.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace asntest;

namespace {

// Whether the object holds the bytes of its read for its first write.
template <class T>
struct Peek : T {
    bool kept() const { return this->m_encoding_valid == asn_object::ENCODING_KEPT; }
};

// The first INTEGER depth first, to change.
asn_integer* first_integer(asn_object& o)
{
    if (auto* i = dynamic_cast<asn_integer*>(&o))
        return i;
    if (auto* c = dynamic_cast<asn_composite*>(&o))
        for (int i = 0; asn_object* child = c->get_child(i); ++i)
            if (asn_integer* found = first_integer(*child))
                return found;
    return nullptr;
}

std::string written(const asn_object& o)
{
    buffer_t out;
    const int rc = o.write(out);
    return rc ? "error " + std::to_string(rc) : to_hex(out);
}

// How the tree is used after its read.  A write into an empty buffer takes
// the kept bytes over; one behind bytes already there copies them.  A
// change after a write or an encoding meets a tree that did not walk.
enum Use { WRITE, WRITE_BEHIND, ENCODE_INTO, ENCODE_CACHED, CHANGE, WRITE_THEN_CHANGE, ENCODE_THEN_CHANGE };

std::string use(asn_object& o, Use how)
{
    switch (how) {
    case WRITE:
        return written(o);
    case WRITE_BEHIND: {
        buffer_t out;
        out.append(static_cast<unsigned char>(0xEE));
        const int rc = o.write(out);
        return std::to_string(rc) + " " + to_hex(out) + " " + written(o);
    }
    case ENCODE_INTO: {
        buffer_t out;
        const int rc = o.get_encoding(out);
        return std::to_string(rc) + " " + to_hex(out) + " " + written(o);
    }
    case ENCODE_CACHED:
        return std::to_string(o.get_encoding()) + " " + to_hex(o.get_cached_encoding()) + " " + written(o);
    case CHANGE:
        if (asn_integer* i = first_integer(o))
            i->set_value(0x12345);
        return written(o);
    case WRITE_THEN_CHANGE: {
        const std::string before = written(o);
        if (asn_integer* i = first_integer(o))
            i->set_value(0x12345);
        return before + " " + dump(o) + written(o);
    }
    case ENCODE_THEN_CHANGE: {
        const int rc = o.get_encoding();
        if (asn_integer* i = first_integer(o))
            i->set_value(0x12345);
        return std::to_string(rc) + " " + written(o) + " " + dump(o);
    }
    }
    return "";
}

// Reads `der` as the caller's element and within an enclosing read, uses
// both the same way and compares; true when the first kept the bytes.
template <class T>
bool compare_reads(const Bytes& der, const std::string& label)
{
    for (Use how : {WRITE, WRITE_BEHIND, ENCODE_INTO, ENCODE_CACHED, WRITE_THEN_CHANGE, ENCODE_THEN_CHANGE, CHANGE}) {
        auto fast = std::make_unique<Peek<T>>();
        auto full = std::make_unique<T>();
        r_buffer_t a(der.data(), der.size()), b(der.data(), der.size());
        const int rc = fast->read(a);
        int rc_full;
        {
            const asn_read_budget enclosing(der.size());
            rc_full = full->read(b);
        }
        EXPECT_EQ(rc, rc_full) << label;
        if (rc != 0 || rc_full != 0)
            return false;
        EXPECT_EQ(a.length, b.length) << label;
        const bool kept = fast->kept();
        EXPECT_EQ(dump(*fast), dump(*full)) << label << " after the read";
        EXPECT_EQ(use(*fast, how), use(*full, how)) << label << " use " << how;
        EXPECT_EQ(dump(*fast), dump(*full)) << label << " after use " << how;
        EXPECT_EQ(written(*fast), written(*full)) << label << " written again";
        if (how == WRITE && kept) {
            // What was kept is the bytes read.
            EXPECT_EQ(written(*fast).substr(0, 2 * (der.size() - a.length)),
                      to_hex(der.data(), der.size() - a.length)) << label;
        }
        if (how == CHANGE)
            return kept;
    }
    return false;
}

Bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void files_under(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            files_under(path, out);
        else if (S_ISREG(st.st_mode) && st.st_size < (1 << 20))
            out.push_back(path);
    }
    closedir(d);
}

// The record types whose fixtures and seeds are stored here.
int compare_all_types(const Bytes& der, const std::string& label)
{
    const std::vector<std::function<bool(const Bytes&, const std::string&)>> types = {
        compare_reads<x509_certificate>,      compare_reads<CertificateList>,
        compare_reads<CertificationRequest>,  compare_reads<PrivateKeyInfo>,
        compare_reads<EncryptedPrivateKeyInfo>, compare_reads<RSAPrivateKey>,
        compare_reads<RSAPublicKey>,          compare_reads<TRVASNKeyRecord>,
        compare_reads<TRVASNKeyPairRecord>,   compare_reads<TRVASNCRLRecord>,
        compare_reads<TRVPKCS11ASNKeyRecord>, compare_reads<TRVASNSignedData>,
        compare_reads<TRVASNSignedDataContentInfo>,
    };
    int kept = 0;
    for (const auto& compare : types)
        kept += compare(der, label);
    return kept;
}

}  // namespace

TEST(KeptReadBytes, FixturesAndSeedsWriteAndShowAsAFullEncodingDoes)
{
    std::vector<std::string> paths;
    files_under(TRV_TEST_DATA_DIR, paths);
    files_under(std::string(TRV_TEST_DATA_DIR) + "/../../fuzz/corpus", paths);
    ASSERT_GT(paths.size(), 300u);
    int kept = 0;
    for (const std::string& path : paths)
        kept += compare_all_types(file_bytes(path), path);
    // The DER certificates, CRLs and records among them take the short way.
    EXPECT_GT(kept, 40);
}

namespace {

struct Choice : asn_choice {
    asn_integer number;
    asn_octetstring text;
    explicit Choice(security_t sec = ASN_ORDINARY) : asn_choice(sec) { asn_register_members(*this, number, text); }
};

struct Pair : asn_set {
    asn_boolean b;
    asn_integer a;
    explicit Pair(security_t sec = ASN_ORDINARY) : asn_set(sec) { asn_register_members(*this, b, a); }
};

// DEFAULT members plain and tagged, a CHOICE, a SET OF ANY, an IMPLICIT
// string and a SET of two members.
struct Shapes : asn_sequence {
    asn_integer version;
    asn_explicit<asn_integer, 0> tagged;
    asn_boolean flag;
    Choice choice;
    asn_set_of<asn_any> anys;
    asn_implicit<asn_octetstring, 1> hidden;
    Pair pair;
    explicit Shapes(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        version.set_default_value(0L);
        tagged.value().set_default_value(0L);
        flag.set_default_value(0);
        hidden.set_optional(1);
        pair.set_optional(1);
        asn_register_members(*this, version, tagged, flag, choice, anys, hidden, pair);
    }
};

}  // namespace

// The shapes a write changes, each beside its DER form: only DER is kept,
// and every one writes and shows as a full encoding does.
TEST(KeptReadBytes, ShapesAWriteChangesAreNotKept)
{
    const struct {
        const char* hex;
        bool kept;
    } cases[] = {
        {"30 17  020105 A003020105 0101FF 020107 3104 0400 0500 8101AA", true},   // DER
        {"30 10  020100 A003020100 010100 020107 3100", true},                    // DEFAULTs spelt out
        {"30 08  020105 0401AA 3100", true},                                      // the other alternative
        {"30 10  020105 020107 3100 3106 010100 020101", true},                   // SET members in order
        {"30 09  020105 02810107 3100", false},                                   // long-form length
        {"30 8108  020105 020107 3100", false},                                   // long form outside
        {"30 09  020105 1F020107 3100", false},                                   // long-form tag
        {"30 0C  020105 020107 3104 0500 0400", false},                           // SET OF out of tag order
        {"30 0E  020105 020107 3106 0400 30020500", false},                       // constructed ANY
        {"30 10  020105 020107 3100 3106 020101 010100", false},                  // SET members out of order
        {"30 80  020105 020107 3100 0000", false},                                // indefinite length
        {"30 10  020105 020107 3100 A106 0401AA 0401BB", false},                  // constructed string
    };
    for (const auto& c : cases) {
        const Bytes der = hex(c.hex);
        Peek<Shapes> probe;
        r_buffer_t view(der.data(), der.size());
        const bool read = probe.read(view) == 0;
        EXPECT_EQ(read && probe.kept(), c.kept) << c.hex;
        compare_reads<Shapes>(der, c.hex);
    }
}

// A change before the first write drops the kept bytes: the tree shows no
// cache until it is written again, and writes its new value.
TEST(KeptReadBytes, AChangeDropsTheKeptBytes)
{
    const Bytes der = hex("30 17  020105 A003020105 0101FF 020107 3104 0400 0500 8101AA");
    Peek<Shapes> shapes;
    r_buffer_t view(der.data(), der.size());
    ASSERT_EQ(shapes.read(view), 0);
    ASSERT_TRUE(shapes.kept());
    shapes.version.set_value(6);
    EXPECT_FALSE(shapes.kept());
    EXPECT_EQ(shapes.get_cached_encoding().length, 0u);
    EXPECT_EQ(written(shapes), to_hex(hex("30 17  020106 A003020105 0101FF 020107 3104 0400 0500 8101AA")));
}

namespace {

// n INTEGER elements 02 01 05.
Bytes integers(int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), {0x02, 0x01, 0x05});
    return out;
}

}  // namespace

// The identifier and length octets read go before the contents the cache
// shows, whatever their size: a high tag number, a long-form length.
TEST(KeptReadBytes, EncodingsOfAKeptElementShowItsContents)
{
    const struct {
        unsigned long tag;
        int cls;
        const char* header;
        int count;
    } cases[] = {
        {16, ASN_UNIVERSAL, "30 06", 2},
        {100, ASN_CONTEXT, "BF 64 06", 2},
        {16, ASN_UNIVERSAL, "30 81 D2", 70},
        {0x4000, ASN_PRIVATE, "FF 81 80 00 81 D2", 70},
    };
    for (const auto& c : cases) {
        Bytes der = hex(c.header);
        const Bytes contents = integers(c.count);
        der.insert(der.end(), contents.begin(), contents.end());
        SCOPED_TRACE(c.header);
        for (Use how : {ENCODE_INTO, ENCODE_CACHED}) {
            Peek<asn_sequence_of<asn_integer>> list;
            list.set_tag(c.tag);
            list.set_class(c.cls);
            r_buffer_t view(der.data(), der.size());
            ASSERT_EQ(list.read(view), 0);
            ASSERT_TRUE(list.kept());
            EXPECT_EQ(use(list, how), "0 " + to_hex(contents) + " " + to_hex(der));
        }
    }
}
