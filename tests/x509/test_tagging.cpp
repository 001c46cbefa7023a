// The context-tagging wrappers and the type names of the record types.
#include "asn_directorystring.h"
#include "asn_explicit.h"
#include "asn_implicit.h"
#include "asn_sequence_of.h"
#include "asn_strings.h"
#include "attributes.h"
#include "certificatelist.h"
#include "certificationrequest.h"
#include "displaytext.h"
#include "encryptedprivatekeyinfo.h"
#include "generalname.h"
#include "pbeparameter.h"
#include "privatekeyinfo.h"
#include "rsaprivatekey.h"
#include "rsapublickey.h"
#include "trvasnsignedpublickeyandchallenge.h"
#include "x509_certificate.h"
#include "x509test.h"

#include <functional>

namespace {

using namespace x509test;

TEST(Tagging, ImplicitIA5StringReplacesTheIdentifier)
{
    asn_implicit<asn_ia5String, 1> name;
    setIA5(name.value(), "abc");
    // 0x81 is the context class bit 0x80 plus tag number 1; the length 3 and the text follow, and
    // the IA5String identifier 0x16 is gone.
    EXPECT_EQ(hexOf(name), "8103616263");
}

TEST(Tagging, ImplicitListKeepsItsContentsUnderTheContextTag)
{
    asn_implicit<asn_sequence_of<asn_integer>, 0> list;
    ASSERT_EQ(list->add_element()->set_value(1L), 0);
    ASSERT_EQ(list->add_element()->set_value(2L), 0);
    // The constructed bit survives the retagging: 0xa0 is 0x80 + 0x20 + tag 0, and the length 6
    // covers two INTEGERs of three bytes each.
    EXPECT_EQ(hexOf(list), "a006020101020102");
}

TEST(Tagging, ImplicitBitStringReadsOnlyItsOwnTag)
{
    asn_implicit<asn_bitstring, 2> bits;
    ASSERT_EQ(decode(bits, der("820200ff")), 0);
    const unsigned char* bytes = nullptr;
    unsigned long count = 0;
    ASSERT_EQ(bits->get_value(bytes, count), 0);
    // The count is in bits: of the two content bytes, 00 says that no bits are unused and ff
    // supplies the eight.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(bytes[0], 0xFF);

    asn_implicit<asn_bitstring, 2> required;
    // The same contents under tag 1 are an error here because the element is required; the
    // optional wrapper below accepts the mismatch as absence.
    EXPECT_EQ(decode(required, der("810200ff")), ASN_WRONG_TYPE);

    asn_implicit<asn_bitstring, 2> optional;
    optional.set_optional(1);
    Bytes other = der("810200ff");
    // The view is built here instead of by decode(), whose own view is local, so that the length
    // left after the read can be checked.
    r_buffer_t view(other.data(), other.size());
    EXPECT_EQ(optional.read(view), 0);
    EXPECT_FALSE(optional.is_present());
    EXPECT_EQ(view.length, other.size()) << "an absent element consumes nothing";
}

// BER forms reach the inner decoder through the wrapper: a segmented string
// and an indefinite-length list, both written back in DER.
TEST(Tagging, ImplicitReadsConstructedAndIndefiniteForms)
{
    asn_implicit<asn_ia5String, 1> segmented;
    // 0xa1 is tag 1 in constructed form; its 8 bytes are two OCTET STRING segments, "a" (3 bytes
    // encoded) and "bcd" (5 bytes), which come back joined under the primitive tag 0x81.
    ASSERT_EQ(decode(segmented, der("a108" "040161" "0403626364")), 0);
    EXPECT_EQ(hexOf(segmented), "810461626364");

    // [0] IMPLICIT SET OF Attribute, indefinite: { 1.2.3.4, SET { NULL } }.
    asn_implicit<Attributes, 0> attributes;
    ASSERT_EQ(decode(attributes, der("a080" "3009" "06032a0304" "31020500" "0000")), 0);
    ASSERT_EQ(attributes->get_child_count(), 1);
    // The definite length 0x0b is the 11 bytes of the one attribute, 2 of header and 9 of
    // contents; the end-of-contents bytes 0000 are not written.
    EXPECT_EQ(hexOf(attributes), "a00b" "3009" "06032a0304" "31020500");

    asn_implicit<Attributes, 0> unterminated;
    // Without the closing 0000 the read must fail, and the element it had already met must not
    // leave the list looking present.
    EXPECT_NE(decode(unterminated, der("a080" "3009" "06032a0304" "31020500")), 0);
    EXPECT_FALSE(unterminated.is_present());
}

TEST(Tagging, ExplicitWrapsTheWholeInnerElement)
{
    asn_explicit<asn_integer, 0> number;
    ASSERT_EQ(number->set_value(5L), 0);
    // The INTEGER keeps its own identifier 02 inside the wrapper, so the outer length 3 counts the
    // complete inner element 020105.
    EXPECT_EQ(hexOf(number), "a003020105");

    asn_explicit<asn_integer, 0> back;
    ASSERT_EQ(decode(back, der("a003020105")), 0);
    long v = 0;
    ASSERT_EQ(back->get_value(v), 0);
    EXPECT_EQ(v, 5);
}

TEST(Tagging, ExplicitValueEqualToItsDefaultIsNotWritten)
{
    asn_explicit<asn_integer, 0> number;
    number->set_default_value(0L);
    // With a default set and no value given, nothing is written, not even an empty a000 wrapper;
    // an explicit 0 below gives the same result, and only the differing 1 brings the wrapper out.
    EXPECT_EQ(hexOf(number), "");
    ASSERT_EQ(number->set_value(0L), 0);
    EXPECT_EQ(hexOf(number), "");
    ASSERT_EQ(number->set_value(1L), 0);
    EXPECT_EQ(hexOf(number), "a003020101");
}

TEST(Tagging, OptionalExplicitEmptyListWritesNothing)
{
    asn_explicit<x509_Extensions, 3> extensions;
    // The optional flag is set on the wrapper, not on the list inside it, and the empty list then
    // suppresses the outer tag too.
    extensions.set_optional(1);
    EXPECT_EQ(hexOf(extensions), "");
    x509_Extension* e = extensions->add_element();
    const unsigned char value[] = {0x05, 0x00};
    const unsigned long arcs[] = {2, 5, 29, 19};
    ASSERT_EQ(e->extnID.set_value(arcs, 4), 0);
    ASSERT_EQ(e->extnValue.set_value(value, 2), 0);
    // The lengths nest: 5 bytes of OID and 4 of OCTET STRING make 9, the extension's header makes
    // 0x0b, and the list's header makes 0x0d. The arcs 2 and 5 share the byte 0x55 (2 * 40 + 5).
    EXPECT_EQ(hexOf(extensions), "a30d300b30090603551d1304020500");
}

TEST(Tagging, ImplicitRefusesPolymorphicTypes)
{
    // The pointer is used after the handler has ended, so the thrown text has to outlive the
    // exception; null means that nothing was thrown.
    const char* text = nullptr;
    try {
        // A CHOICE is told apart by the tags of its alternatives, which an implicit tag would
        // overwrite, so construction alone must throw.
        asn_implicit<asn_directoryString, 0> refused;
    } catch (const char* thrown) {
        text = thrown;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ASN.1 error - attempt to implicitly tag polymorphic object");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // in the template argument list.
    EXPECT_THROW((asn_implicit<GeneralName, 0>()), const char*);
}

TEST(Tagging, WrapperNamesAreCutToFifteenCharacters)
{
    // Room for 15 characters and the terminating null. "X509Extensions" has 14, so only the dash
    // of "-E" fits; "CertWithPrivKey" has 15 and loses the whole suffix.
    char name[16];
    asn_tagged_type_name(name, "X509Extensions", "-E");
    EXPECT_STREQ(name, "X509Extensions-");
    asn_tagged_type_name(name, "CertWithPrivKey", "-E");
    EXPECT_STREQ(name, "CertWithPrivKey");
    asn_tagged_type_name(name, "IA5string", "-I");
    EXPECT_STREQ(name, "IA5string-I");
}

// The type names are compared by the key database: they are part of the
// interface.
TEST(Tagging, TypeNamesOfTheRecordTypes)
{
    // A row holds a factory, not an object, so each type is constructed only when the loop reaches
    // its row.
    struct Row {
        const char* expected;
        std::function<std::unique_ptr<asn_object>()> make;
    };
    // Turns a pointer to any of the types into an owning asn_object pointer, which gives every
    // factory the same return type.
    auto of = [](auto* p) { return std::unique_ptr<asn_object>(p); };
    const Row rows[] = {
        {"DirectoryStr-E", [&] { return of(new asn_explicit<asn_directoryString, 0>); }},
        {"IA5string-I", [&] { return of(new asn_implicit<asn_ia5String, 1>); }},
        {"X500NAME-E", [&] { return of(new asn_explicit<asn_x500name, 4>); }},
        {"EDIPartyName-I", [&] { return of(new asn_implicit<EDIPartyName, 5>); }},
        {"OCTETSTRING-I", [&] { return of(new asn_implicit<asn_octetstring, 7>); }},
        {"OID-I", [&] { return of(new asn_implicit<asn_oid, 8>); }},
        {"BITSTRING-I", [&] { return of(new asn_implicit<asn_bitstring, 1>); }},
        {"X509Extensions-", [&] { return of(new asn_explicit<x509_Extensions, 3>); }},
        {"SETOF-I", [&] { return of(new asn_implicit<Attributes, 0>); }},
        {"Version", [&] { return of(new Version); }},
        {"GeneralName", [&] { return of(new GeneralName); }},
        {"EDIPartyName", [&] { return of(new EDIPartyName); }},
        {"AlgIdent", [&] { return of(new AlgorithmIdentifier); }},
        {"Validity", [&] { return of(new Validity); }},
        {"SubPubKeyInfo", [&] { return of(new SubjectPublicKeyInfo); }},
        {"TBSCert", [&] { return of(new TBSCertificate); }},
        {"X509Cert", [&] { return of(new x509_certificate); }},
        {"X509Extension", [&] { return of(new x509_Extension); }},
        {"X509Extensions", [&] { return of(new x509_Extensions); }},
        {"DisplayText", [&] { return of(new DisplayText); }},
        {"RevokedCert", [&] { return of(new RevokedCertificate); }},
        {"RevokedCerts", [&] { return of(new RevokedCertificates); }},
        {"TBSCertList", [&] { return of(new TBSCertList); }},
        {"CertList", [&] { return of(new CertificateList); }},
        {"SEQUENCE", [&] { return of(new Attribute); }},
        {"SETOF", [&] { return of(new Attributes); }},
        {"SEQUENCE", [&] { return of(new PrivateKeyInfo); }},
        {"SEQUENCE", [&] { return of(new EncryptedPrivateKeyInfo); }},
        {"SEQUENCE", [&] { return of(new CertificationRequestInfo); }},
        {"SEQUENCE", [&] { return of(new CertificationRequest); }},
        {"PubKeyAndChal", [&] { return of(new TRVASNPublicKeyAndChallenge); }},
        {"SPubKeyAndChal", [&] { return of(new TRVASNSignedPublicKeyAndChallenge); }},
        {"RSAPubKey", [&] { return of(new RSAPublicKey); }},
        {"RSAPrivKey", [&] { return of(new RSAPrivateKey); }},
        {"SEQUENCE", [&] { return of(new PBEParameter); }},
    };
    // The temporary owner returned by make() lives to the end of the full expression, so the
    // object still exists while its name is compared.
    for (const Row& row : rows)
        EXPECT_STREQ(row.make()->get_type_name(), row.expected);
}

TEST(Tagging, SensitivityReachesWhatTheRecordsSay)
{
    // Only the key octets take on the sensitivity here; the version and the record itself stay
    // ordinary.
    PrivateKeyInfo key(ASN_SENSITIVE);
    EXPECT_EQ(key.privateKey.get_security(), ASN_SENSITIVE);
    EXPECT_EQ(key.version.get_security(), ASN_ORDINARY);
    EXPECT_EQ(key.get_security(), ASN_ORDINARY);

    RSAPrivateKey rsa(ASN_SENSITIVE);
    // This record, in contrast, passes the sensitivity to every integer sampled, even the version
    // and the public modulus.
    for (const asn_integer* n : {&rsa.version, &rsa.modulus, &rsa.privateExponent, &rsa.prime1,
                                 &rsa.coefficient})
        EXPECT_EQ(n->get_security(), ASN_SENSITIVE);

    // The contents are already encrypted, and both the record and its data report ordinary
    // although sensitive was asked for.
    EncryptedPrivateKeyInfo encrypted(ASN_SENSITIVE);
    EXPECT_EQ(encrypted.get_security(), ASN_ORDINARY);
    EXPECT_EQ(encrypted.encryptedData.get_security(), ASN_ORDINARY);

    CertificateList crl(ASN_SENSITIVE);
    EXPECT_EQ(crl.get_security(), ASN_ORDINARY);

    // A sensitive record makes its members sensitive as it registers them.
    RSAPublicKey pub(ASN_SENSITIVE);
    EXPECT_EQ(pub.modulus.get_security(), ASN_SENSITIVE);
}

}  // namespace
