// The validator's extension value types against values openssl wrote, and
// the behaviours of the types that openssl's values do not show.
#include "authoritykeyidentifier.h"
#include "basicconstraints.h"
#include "crldistributionpoints.h"
#include "generalsubtrees.h"
#include "keyusage.h"
#include "reasonflags.h"
#include "trvextensionfactory.h"
#include "valtest.h"

#include <map>
#include <set>

using namespace valtest;

namespace {

// The TRVASNOID::Type of an extension identifier; 0 when it has none.
int extensionType(const asn_oid& id)
{
    // Tries the type numbers 1 to 18 in turn. A number for which getValue gives no arcs is passed
    // over, and a type numbered above 18 would not be recognised until this bound is raised.
    for (int t = 1; t <= 18; ++t) {
        const TRVASNOID::arc_t* arcs = nullptr;
        unsigned count = 0;
        if (TRVASNOID::getValue(static_cast<TRVASNOID::Type>(t), arcs, count) && id.is_equal(arcs, count))
            return t;
    }
    return 0;
}

Bytes extensionValue(const x509_Extension& ext)
{
    // get_value hands out a pointer and a length rather than a copy, so the bytes are copied
    // before the extension can go away.
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(ext.extnValue.get_value(bytes, length), 0);
    return Bytes(bytes, bytes + length);
}

// Reads a certificate file, finds its first extension of the type and decodes that extension's
// contents into a new value from the type's factory, which the caller owns. When there is no such
// extension it records a failure and returns null. The type must have a factory, because the
// factory is called without a check.
std::unique_ptr<asn_object> decodedExtension(const std::string& file, TRVASNOID::Type type)
{
    auto cert = certificate(file);
    x509_Extensions& list = cert->tbsCertificate.extensions.value();
    for (int i = 0; i < list.get_child_count(); ++i)
        if (extensionType(list[i]->extnID) == type) {
            std::unique_ptr<asn_object> value(getExtensionFactory(type)());
            EXPECT_EQ(decode(*value, extensionValue(*list[i])), 0);
            return value;
        }
    ADD_FAILURE() << "no extension " << int(type) << " in " << file;
    return nullptr;
}

}  // namespace

// Each line of the table goes two ways: its hex is decoded and encoded again, and the certificate
// it names is opened for its own extension of that type. Both results must equal the hex of the
// line.
TEST(ExtensionTypes, OpensslValuesDecodeAndReencodeByteIdentical)
{
    // openssl's names of the extensions (asn1parse) and their types.
    const std::map<std::string, TRVASNOID::Type> types = {
        {"X509v3 Authority Key Identifier", TRVASNOID::AuthorityKeyIdentifier},
        {"X509v3 Subject Key Identifier", TRVASNOID::SubjectKeyIdentifier},
        {"X509v3 Key Usage", TRVASNOID::KeyUsage},
        {"X509v3 Private Key Usage Period", TRVASNOID::PrivateKeyUsagePeriod},
        {"X509v3 Subject Alternative Name", TRVASNOID::SubjectAlternativeName},
        {"X509v3 Issuer Alternative Name", TRVASNOID::IssuerAlternativeName},
        {"X509v3 Basic Constraints", TRVASNOID::BasicConstraints},
        {"X509v3 CRL Distribution Points", TRVASNOID::CRLDistributionPoints},
        {"X509v3 Issuing Distribution Point", TRVASNOID::IssuingDistributionPoint},
        {"X509v3 Certificate Policies", TRVASNOID::CertificatePolicies},
        {"X509v3 Policy Mappings", TRVASNOID::PolicyMappings},
        {"X509v3 Name Constraints", TRVASNOID::NameConstraints},
        {"X509v3 Policy Constraints", TRVASNOID::PolicyConstraints}};
    // Collects the type numbers met in the table. The final comparison wants all thirteen, one for
    // each entry of the map above, so a table that loses a kind of extension fails instead of
    // testing less.
    std::set<int> seen;
    for (const auto& line : fixture::readLines(fixture::path("valnative/extension-values.tsv"))) {
        // A line is file, tab, extension name, tab, hex. The first and the last tab bound the
        // name, and everything before the last tab serves as the label in failure messages.
        const auto tab1 = line.find('\t'), tab2 = line.rfind('\t');
        const std::string what = line.substr(0, tab2);
        const auto type = types.find(line.substr(tab1 + 1, tab2 - tab1 - 1));
        // An unknown name has to end the test here, since the iterator is dereferenced below.
        ASSERT_NE(type, types.end()) << what;
        const Bytes der = hex(line.substr(tab2 + 1));
        std::unique_ptr<asn_object> value(getExtensionFactory(type->second)());
        // Starts at 1 so that the 0 expected afterwards must have been written by decode.
        size_t left = 1;
        EXPECT_EQ(decode(*value, der, &left), 0) << what;
        EXPECT_EQ(left, 0u) << what;
        EXPECT_EQ(fixture::toHex(encode(*value)), fixture::toHex(der)) << what;
        // The certificate's own extension holds the same bytes.
        EXPECT_EQ(fixture::toHex(encode(*decodedExtension(line.substr(0, tab1), type->second))), fixture::toHex(der))
            << what;
        seen.insert(type->second);
    }
    // Every type with a factory, and so every value type, was seen.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}));
}

TEST(ExtensionTypes, TypeNames)
{
    const std::pair<TRVASNOID::Type, const char*> names[] = {
        {TRVASNOID::AuthorityKeyIdentifier, "XAuthKeyIdent"}, {TRVASNOID::SubjectKeyIdentifier, "OCTETSTRING"},
        {TRVASNOID::KeyUsage, "XKeyUsage"},          {TRVASNOID::PrivateKeyUsagePeriod, "XPrvKeyUsPer"},
        {TRVASNOID::SubjectAlternativeName, "SEQUENCEOF"}, {TRVASNOID::IssuerAlternativeName, "SEQUENCEOF"},
        {TRVASNOID::BasicConstraints, "BasCnstrnts"}, {TRVASNOID::CRLDistributionPoints, "SEQUENCEOF"},
        {TRVASNOID::IssuingDistributionPoint, "IssDistPt"}, {TRVASNOID::CertificatePolicies, "SEQUENCEOF"},
        {TRVASNOID::PolicyMappings, "SEQUENCEOF"},   {TRVASNOID::NameConstraints, "NameCnstrnts"},
        {TRVASNOID::PolicyConstraints, "PolCnstrnts"}};
    for (const auto& n : names) {
        // The factory's value is asked for its name without being decoded first, so the name
        // belongs to the type and doesn't depend on contents.
        std::unique_ptr<asn_object> value(getExtensionFactory(n.first)());
        EXPECT_STREQ(value->get_type_name(), n.second) << int(n.first);
    }
    EXPECT_EQ(getExtensionFactory(TRVASNOID::ExtendedKeyUsage), nullptr);
    EXPECT_STREQ(DistributionPoint().get_type_name(), "DistPt");
    EXPECT_STREQ(DistributionPointName().get_type_name(), "DistPtName");
    EXPECT_STREQ(GeneralSubtree().get_type_name(), "GenSubtree");
}

TEST(ExtensionTypes, KeyUsageAndReasonMasks)
{
    auto ca = decodedExtension("values.pem", TRVASNOID::KeyUsage);
    auto leaf = decodedExtension("values2.pem", TRVASNOID::KeyUsage);
    uint16_t mask = 0;
    EXPECT_EQ(static_cast<KeyUsage&>(*ca).get_value(mask), 0);
    // Bit n of the extension is 1 << n in the mask: 0x060 is bits 5 and 6, keyCertSign and
    // cRLSign.
    EXPECT_EQ(mask, 0x060);
    EXPECT_EQ(static_cast<KeyUsage&>(*leaf).get_value(mask), 0);
    // Bit 8, decipherOnly, lies in the second byte of the bit string, which is why the mask needs
    // 16 bits.
    EXPECT_EQ(mask, 0x100);

    // openssl writes digitalSignature|keyCertSign as 03 02 01 84 (one unused bit).
    KeyUsage written;
    ASSERT_EQ(written.set_value(0x021), 0);
    // In DER bit 0 is the top bit of the first byte, the reverse of the mask. Bits 0 and 5 give
    // 1000 0100 = 84, and the two zero bits after bit 5 are counted as unused, hence the 02 before
    // it.
    EXPECT_EQ(fixture::toHex(encode(written)), "03020284");   // as openssl asn1parse -genstr BITLIST 0,5
    ReasonFlags reasons;
    ASSERT_EQ(reasons.set_value(0x12), 0);   // keyCompromise, superseded
    // Bits 1 and 4 give 0100 1000 = 48 with three unused bits.
    EXPECT_EQ(fixture::toHex(encode(reasons)), "03020348");   // BITLIST 1,4
    uint8_t back = 0;
    EXPECT_EQ(reasons.get_value(back), 0);
    EXPECT_EQ(back, 0x12);
}

TEST(ExtensionTypes, BasicConstraintsDefaultsAndPathLength)
{
    auto leaf = decodedExtension("values2.pem", TRVASNOID::BasicConstraints);
    // Starts at the opposite of the expected answer, so the 0 below must come from get_value.
    int ca = 1;
    EXPECT_EQ(static_cast<BasicConstraints&>(*leaf).cA.get_value(ca), 0);
    EXPECT_EQ(ca, 0);
    EXPECT_FALSE(static_cast<BasicConstraints&>(*leaf).pathLenConstraint.is_present());

    BasicConstraints notCA;
    ASSERT_EQ(notCA.cA.set_value(0), 0);
    // DER leaves out a field that equals its default. With cA set to FALSE and no path length,
    // nothing remains but the empty sequence.
    EXPECT_EQ(fixture::toHex(encode(notCA)), "3000");

    auto caValue = decodedExtension("values.pem", TRVASNOID::BasicConstraints);
    long pathLen = 0;
    EXPECT_EQ(static_cast<BasicConstraints&>(*caValue).pathLenConstraint.get_value(pathLen), 0);
    EXPECT_EQ(pathLen, 3);
}

TEST(ExtensionTypes, GeneralSubtreeMinimumAndMaximum)
{
    // base dNSName "a.b", then the same with minimum 1 and maximum 3.
    GeneralSubtree plain;
    ASSERT_EQ(decode(plain, hex("30058203612e62")), 0);
    // The DER holds only the base, so the 0 read below is the default of minimum. Starting at -1
    // shows that get_value supplied it. An absent maximum has no default and simply reads as not
    // present.
    long minimum = -1;
    EXPECT_EQ(plain.minimum->get_value(minimum), 0);
    EXPECT_EQ(minimum, 0);
    EXPECT_FALSE(plain.maximum.is_present());

    GeneralSubtree bounded;
    // After the base come 80 01 01, the minimum under tag 0, and 81 01 03, the maximum under tag
    // 1.
    ASSERT_EQ(decode(bounded, hex("300b8203612e62800101810103")), 0);
    EXPECT_EQ(bounded.minimum->get_value(minimum), 0);
    EXPECT_EQ(minimum, 1);
    EXPECT_TRUE(bounded.maximum.is_present());
    EXPECT_EQ(fixture::toHex(encode(bounded)), "300b8203612e62800101810103");
}

TEST(ExtensionTypes, SequenceOfReadingAndEditing)
{
    // Indefinite length: two dNSNames, end-of-contents, then a trailing byte.
    GeneralNames names;
    size_t left = 0;
    ASSERT_EQ(decode(names, hex("30808203612e628203632e64000005"), &left), 0);
    EXPECT_EQ(names.get_child_count(), 2);
    EXPECT_EQ(left, 1u);
    // Reading accepts the indefinite form but writing gives a definite length: two names of 5
    // bytes each make 0a. The byte after the end-of-contents mark is left over and is not part of
    // the list.
    EXPECT_EQ(fixture::toHex(encode(names)), "300a8203612e628203632e64");

    // A definite length that ends exactly after the last point.
    CRLDistributionPoints points;
    // The length 18 is 24 bytes, two points of 12 bytes each. The ff behind them must stay unread,
    // so the list has to stop at its own end and not try for a third point.
    const Bytes two = hex("3018300aa008a006860468747470300aa008a00686046674703a" "ff");
    ASSERT_EQ(decode(points, two, &left), 0);
    EXPECT_EQ(points.get_child_count(), 2);
    EXPECT_EQ(left, 1u);

    // Adding at either end, removing, and removal past the end.
    asn_sequence_of<asn_integer> numbers;
    // The list goes from 2 to 1, 2 and then to 1, 2, 3, 4. Removing index 3 takes the 4 away.
    ASSERT_EQ(decode(numbers, hex("3003020102")), 0);
    ASSERT_EQ(numbers.add_element_before()->set_value(1L), 0);
    ASSERT_EQ(numbers.add_element()->set_value(3L), 0);
    ASSERT_EQ(numbers.add_element()->set_value(4L), 0);
    EXPECT_EQ(numbers.delete_element(3), 0);
    // Index 3 is now one past the end. It and the negative index return the same error and leave
    // the list as it was, as the encoding of 1, 2, 3 shows.
    EXPECT_EQ(numbers.delete_element(3), 0x04E80005);
    EXPECT_EQ(numbers.delete_element(-1), 0x04E80005);
    EXPECT_EQ(fixture::toHex(encode(numbers)), "3009020101020102020103");
    // Here empty() is a command that clears the list, not a question as in the standard
    // containers.
    numbers.empty();
    EXPECT_EQ(numbers.get_child_count(), 0);
    EXPECT_EQ(fixture::toHex(encode(numbers)), "3000");

    // An element that fails to read fails the list.
    EXPECT_NE(decode(names, hex("30048203612e")), 0);
}

TEST(ExtensionTypes, AuthorityKeyIdentifierComponents)
{
    auto value = decodedExtension("values.pem", TRVASNOID::AuthorityKeyIdentifier);
    auto& aki = static_cast<AuthorityKeyIdentifier&>(*value);
    EXPECT_TRUE(aki.keyIdentifier.is_present());
    // This must stop the test when the count is wrong, because the first element is used next.
    // Issuer name and serial number together identify the authority's certificate, apart from its
    // key identifier.
    ASSERT_EQ(aki.authorityCertIssuer->get_child_count(), 1);
    EXPECT_EQ(aki.authorityCertIssuer.value()[0]->selected(), GeneralName::DIRECTORY_NAME);
    long serial = 0;
    EXPECT_EQ(aki.authorityCertSerialNumber->get_value(serial), 0);
    EXPECT_EQ(serial, 2);
}
