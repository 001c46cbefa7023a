// The key-database utility: digests against openssl dgst -sha1 (of whole
// objects and of names inside a certificate), the index-key
// downcasts, record IDs against INTEGERs made by openssl asn1parse -genstr,
// and labels.
#include "frameworktest.h"

#include "asn_strings.h"
#include "issuerandserialnumber.h"
#include "trvasnexception.h"
#include "trvkryalgorithmfactory.h"
#include "x509_certificate.h"

#include <cstdlib>
#include <functional>
#include <sstream>

using namespace frameworktest;

namespace {

// Lower-level byte comparison would say less on failure; hex lines up with the digests as the
// fixture file lists them.
std::string hexOf(const TRVBuffer& buffer)
{
    return fixture::toHex(buffer.getValue(), buffer.getLength());
}

// The openssl digest of each fixture, from digests.txt.
std::string opensslDigest(const std::string& file)
{
    // The file is read as pairs of name and digest separated by white space, and the first match
    // wins.
    std::istringstream lines(fixture::readText(fixture::path("frameworks/digests.txt")));
    std::string name, hex;
    while (lines >> name >> hex)
        if (name == file)
            return hex;
    // Records a failure of its own, so that a missing row is reported by name and not just as a
    // digest that differs from an empty string.
    ADD_FAILURE() << file << " has no digest";
    return "";
}

TEST(DBUtilityDigest, EqualsOpensslOfTheDERWhateverTheClass)
{
    // Objects and files correspond by index, so both arrays must keep the same order.
    const std::unique_ptr<asn_object> objects[] = {
        objectFrom<x509_certificate>("root.der"), objectFrom<TBSCertificate>("root-tbs.der"),
        objectFrom<x509_certificate>("intermediate.der"), objectFrom<x509_certificate>("leaf.der")};
    const char* files[] = {"root.der", "root-tbs.der", "intermediate.der", "leaf.der"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(hexOf(TRVDBUtility::getSHA1Digest(*objects[i], nullptr)), opensslDigest(files[i])) << files[i];
    // The root's tbsCertificate inside the certificate digests as the file of it.
    const x509_certificate& root = static_cast<const x509_certificate&>(*objects[0]);
    // Hashing a nested object must cover its own complete encoding, tag and length included, and
    // nothing of the certificate around it.
    EXPECT_EQ(hexOf(TRVDBUtility::getSHA1Digest(root.tbsCertificate, nullptr)), opensslDigest("root-tbs.der"));
}

// A name asked for its digest keeps its encoding for the next question: the
// digest stays that of the name's DER as it stands, the first time, again,
// and after the name has changed.
TEST(DBUtilityDigest, OfANameFollowsTheNameAsItStands)
{
    const std::unique_ptr<x509_certificate> leaf = objectFrom<x509_certificate>("leaf.der");
    const asn_x500name& issuer = leaf->tbsCertificate.issuer;
    asn_x500name& subject = leaf->tbsCertificate.subject;
    // The first round may have to encode the names, the second can use what was kept; both must
    // give the same digest.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(hexOf(TRVDBUtility::getSHA1Digest(issuer, nullptr)), opensslDigest("leaf-issuer.der"));
        EXPECT_EQ(hexOf(TRVDBUtility::getSHA1Digest(subject, nullptr)), opensslDigest("leaf-subject.der"));
    }
    // Overwrites the subject in place after its digest was taken. An encoding kept from before
    // would still give the digest of leaf-subject.der, so the next check fails if the change does
    // not discard it.
    TRVASNUtility::copyASNObject(subject, issuer);
    EXPECT_EQ(hexOf(TRVDBUtility::getSHA1Digest(subject, nullptr)), opensslDigest("leaf-issuer.der"));
    // An empty name is 30 00 (openssl dgst -sha1 of those two bytes).
    const asn_x500name empty;
    EXPECT_EQ(hexOf(TRVDBUtility::getSHA1Digest(empty, nullptr)), "f944dcd635f9801f7ac90a407fbc479964dec024");
}

// One row per downcast: the operation, an object it takes, and the class
// named in its refusal.
struct Downcast {
    const char* name;
    // Returns a reference, so the test can compare addresses and see that the downcast passes the
    // same object through.
    std::function<const asn_object&(const asn_object&)> cast;
    std::function<asn_object*()> make;
    const char* className;
};

// The caller owns the object. Each call makes a new one, so the object a row accepts is never the
// one found among the strangers.
template <class T>
std::function<asn_object*()> maker()
{
    return [] { return new T; };
}

// The wrappers bring functions with different return types to one signature. Their explicit return
// type matters: without it a lambda would return a copy by value, and the address check would no
// longer see the object that was passed in.
const Downcast kDowncasts[] = {
    {"Integer", [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastInteger(o); },
     maker<asn_integer>(), "asn_integer"},
    {"LabelString", [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastLabelString(o); },
     maker<TRVASNLabelString>(), "TRVASNLabelString"},
    {"UTF8String", [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastUTF8String(o); },
     maker<asn_UTF8String>(), "asn_UTF8String"},
    {"BitString", [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastBitString(o); },
     maker<asn_bitstring>(), "asn_bitstring"},
    {"X500name", [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastX500name(o); },
     maker<asn_x500name>(), "asn_x500name"},
    {"TBSCertificate",
     [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastTBSCertificate(o); },
     maker<TBSCertificate>(), "TBSCertificate"},
    {"IssuerAndSerialNumber",
     [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastIssuerAndSerialNumber(o); },
     maker<IssuerAndSerialNumber>(), "IssuerAndSerialNumber"},
    {"SubjectPublicKeyInfo",
     [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastSubjectPublicKeyInfo(o); },
     maker<SubjectPublicKeyInfo>(), "SubjectPublicKeyInfo"},
    {"TBSCertList", [](const asn_object& o) -> const asn_object& { return TRVDBUtility::downcastTBSCertList(o); },
     maker<TBSCertList>(), "TBSCertList"},
};

// Objects that no downcast but its own takes: every row's class, plus a
// plain SEQUENCE, which shares its type name with IssuerAndSerialNumber,
// and a PrintableString, a string class of another name.
std::vector<std::unique_ptr<asn_object> > strangers()
{
    // The table itself supplies the objects, so a new row is at once tried against all the other
    // downcasts.
    std::vector<std::unique_ptr<asn_object> > out;
    for (const Downcast& d : kDowncasts)
        out.emplace_back(d.make());
    out.emplace_back(new asn_sequence);
    out.emplace_back(new asn_printableString);
    return out;
}

class DBUtilityDowncast : public ::testing::TestWithParam<Downcast> {};

TEST_P(DBUtilityDowncast, TakesItsClassOnly)
{
    const Downcast& d = GetParam();
    std::unique_ptr<asn_object> own(d.make());
    // Same address, not an equal object: a downcast only changes the type under which the object
    // is seen.
    EXPECT_EQ(&d.cast(*own), own.get());

    const std::string message = std::string("asnObj type does not match index type - ") + d.className;
    for (const std::unique_ptr<asn_object>& other : strangers()) {
        // The list contains the row's own class too, which has to be skipped. Dereferencing makes
        // typeid compare the dynamic classes, so a plain SEQUENCE stays in even where type names
        // agree.
        if (typeid(*other) == typeid(*own))
            continue;
        // A refusal has to be a TRVDBException: a normal return is reported as a failure, and an
        // exception of another type leaves the test and fails it.
        try {
            d.cast(*other);
            ADD_FAILURE() << "took a " << other->get_type_name();
        } catch (const TRVDBException& e) {
            EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
            EXPECT_EQ(std::string(e.getMessage().c_str()), message);
            EXPECT_EQ(std::string(e.getFile().c_str()), "trvcms/src/trvdbutility");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Index, DBUtilityDowncast, ::testing::ValuesIn(kDowncasts),
                         [](const ::testing::TestParamInfo<Downcast>& info) { return std::string(info.param.name); });

TEST(DBUtilityRecordID, RoundTripsThroughTheINTEGERsOpensslWrites)
{
    std::istringstream lines(fixture::readText(fixture::path("frameworks/recordids.txt")));
    std::string id, hex;
    int rows = 0;
    while (lines >> id >> hex) {
        // Parsed as unsigned, since record IDs use all 32 bits and those from 2147483648 on do not
        // fit a signed int.
        const uint32_t value = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10));
        asn_integer written;
        // Each direction is checked against the fixture on its own. A mere round trip would also
        // pass if both functions shared the same mistake.
        TRVDBUtility::recordIDToASN(value, written);
        EXPECT_EQ(fixture::toHex(derOf(written)), hex) << id;
        asn_integer read;
        decode(fixture::fromHex(hex), read);
        EXPECT_EQ(TRVDBUtility::asnToRecordID(read), value) << id;
        ++rows;
    }
    // Without this count an empty or cut-off fixture would let the loop pass without checking
    // anything.
    EXPECT_EQ(rows, 4);

    asn_integer positive;
    decode(fixtureBytes("positive.der"), positive);
    // Written as a positive INTEGER, this value needs five content bytes, 00 80 00 00 00, because
    // a leading 80 would make it negative. The limit must therefore apply to the value, not to the
    // number of bytes.
    EXPECT_EQ(TRVDBUtility::asnToRecordID(positive), 0x80000000u);
}

TEST(DBUtilityRecordID, RefusesWhatIsNoID)
{
    struct Refusal {
        const char* der;
        int code;
    };
    // The values lie just outside or well outside the range: 01ffffffff is 8589934591,
    // 000100000000 is 4294967296, one more than 32 bits can hold, and ff7fffffff is -2147483649,
    // one below the smallest signed 32-bit number.
    const Refusal refusals[] = {
        {"020501ffffffff", ASN_VALUE_OVERFLOW},   // five bytes, more than 32 bits
        {"0206000100000000", ASN_VALUE_OVERFLOW},
        {"0205ff7fffffff", ASN_VALUE_OVERFLOW},   // negative beyond 32 bits
    };
    for (const Refusal& r : refusals) {
        asn_integer integer;
        // Stays outside the try block, so that only the conversion, not the decoding, can supply
        // the expected error.
        decode(fixture::fromHex(r.der), integer);
        try {
            TRVDBUtility::asnToRecordID(integer);
            ADD_FAILURE() << r.der;
        } catch (const TRVASNException& e) {
            EXPECT_EQ(e.getError(), r.code) << r.der;
        }
    }
    // Never given a value, which must be told apart from an overflow by its own code and must not
    // be read as ID 0.
    asn_integer absent;
    try {
        TRVDBUtility::asnToRecordID(absent);
        ADD_FAILURE() << "absent value";
    } catch (const TRVASNException& e) {
        EXPECT_EQ(e.getError(), ASN_VALUE_NOT_SET);
    }
}

// Random data from a list of bytes instead of a generator.
class FixedRandom : public TRVKRYRandomDataGenAlgorithm {
public:
    explicit FixedRandom(const Bytes& bytes) : m_bytes(bytes) {}
    TRVBuffer generateRandomData(unsigned int length) override
    {
        // Starts at the first byte on each call and gives at most what it has, so a short list
        // leads to a buffer shorter than requested.
        return TRVBuffer(std::min<unsigned int>(length, m_bytes.size()), m_bytes.data());
    }
    // Ignores the seed, which keeps the output predictable.
    void updateSeed(const r_buffer_t&) override {}

private:
    Bytes m_bytes;
};

class FixedRandomFactory : public TRVKRYAlgorithmFactory {
public:
    explicit FixedRandomFactory(const Bytes& bytes) : m_bytes(bytes) {}
    TRVKRYAlgorithmFactory* duplicate() const override { return new FixedRandomFactory(m_bytes); }
    TRVKRYRandomDataGenAlgorithm* make_Default_RandomDataGenAlgorithm(const r_buffer_t*) const override
    {
        // The generator takes its own copy of the bytes, so it does not depend on the factory
        // staying alive.
        return new FixedRandom(m_bytes);
    }

private:
    Bytes m_bytes;
};

TEST(DBUtilityLabel, DefaultLabelIsTwoLittleEndianNumbers)
{
    // Eight random bytes become two 32-bit numbers, low byte first, written in decimal one after
    // the other without a separator or padding. In the last row 78 56 34 12 is 0x12345678, or
    // 305419896, and ef be ad de is 0xdeadbeef, or 3735928559.
    const struct {
        const char* random;
        const char* label;
    } cases[] = {
        {"0100000002000000", "12"},
        {"0000000000000000", "00"},
        {"ffffffffffffffff", "42949672954294967295"},
        {"78563412efbeadde", "3054198963735928559"},
    };
    for (const auto& c : cases) {
        FixedRandomFactory factory(fixture::fromHex(c.random));
        TRVASNLabelString label;
        TRVDBUtility::setDefaultLabel(label, &factory);
        EXPECT_EQ(label.selected(), TRVASNLabelString::VISIBLE);
        EXPECT_EQ(std::string(TRVASNUtility::getAsString(label).c_str()), c.label) << c.random;
        // The buffer form must hold the same characters with the exact length and no terminating
        // zero, since the comparison takes its whole length.
        const TRVBuffer stored = TRVDBUtility::asnToLabelBuffer(label);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.getValue()), stored.getLength()), c.label);
    }
    // A generator that hands out fewer bytes than asked is a failure, not
    // a label read from beyond what it gave.
    FixedRandomFactory shortFactory(fixture::fromHex("01020304"));
    TRVASNLabelString label;
    EXPECT_THROW(TRVDBUtility::setDefaultLabel(label, &shortFactory), TRVException);
}

TEST(DBUtilityLabel, DefaultFactoryGivesDecimalDigits)
{
    TRVASNLabelString label;
    // Null selects the default factory, whose random output cannot be predicted, so only the shape
    // of the label is checked.
    TRVDBUtility::setDefaultLabel(label, nullptr);
    const std::string text = TRVASNUtility::getAsString(label).c_str();
    // Each of the two numbers has between one digit and the ten of 4294967295, which gives 2 to 20
    // in total.
    EXPECT_GE(text.size(), 2u);
    EXPECT_LE(text.size(), 20u);
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
}

TEST(DBUtilityLabel, LabelBufferOfEitherAlternative)
{
    TRVASNLabelString printable;
    // Tag 13, length 05, then the five characters. The label buffer must return just those
    // characters, without tag and length, as it does for the visible alternative.
    decode(fixture::fromHex("13054d79204341"), printable);   // PrintableString "My CA"
    ASSERT_EQ(printable.selected(), TRVASNLabelString::PRINTABLE);
    const TRVBuffer stored = TRVDBUtility::asnToLabelBuffer(printable);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.getValue()), stored.getLength()), "My CA");
}

}  // namespace
