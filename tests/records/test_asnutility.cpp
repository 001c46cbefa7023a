// TRVASNUtility: DER to and from buffers and files, strings, value setters.
#include "trvasnutility.h"

#include "asn_any.h"
#include "asn_bitstring.h"
#include "asn_integer.h"
#include "asn_octetstring.h"
#include "asn_sequence_of.h"
#include "asn_strings.h"
#include "recordtest.h"
#include "scratchdir.h"
#include "trvasnexception.h"
#include "trvasnlabelstring.h"
#include "trvasnmemory.h"
#include "privatekeyinfo.h"
#include "recordingmemory.h"
#include "trvpkcs11asnkeyrecord.h"
#include "x509_certificate.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace recordtest;

// Checks the conversions between ASN.1 objects and DER: encoding to buffers and files, decoding,
// copying, reading strings and setting values from bytes. Expected results are fixed hex strings,
// fixture bytes, or what OpenSSL writes after parsing the same certificate. Calls expected to fail
// run inside raised(), so the code, the message and the kind of exception can be checked as
// values. The file tests share a fixture whose scratch directory holds what they write.
std::string hexOf(const TRVBuffer& b) { return fixture::toHex(b.getValue(), b.getLength()); }

TEST(TRVASNUtilityDER, EncodesAndRaisesForAnAbsentValue)
{
    asn_integer five;
    five.set_value(5L);
    EXPECT_EQ(hexOf(TRVASNUtility::getDEREncoding(five)), "020105");

    // An object that was never given a value has no encoding, so the call raises instead of
    // returning an empty buffer.
    const Raised r = raised([] { asn_integer unset; TRVASNUtility::getDEREncoding(unset); });
    EXPECT_TRUE(r.asn);
    EXPECT_EQ(r.code, ASN_VALUE_NOT_SET);
    EXPECT_EQ(r.message, "");
}

TEST(TRVASNUtilityDER, EncodingUsesTheToolkitAllocator)
{
    // The core's start-up points the record at the trvasn_ functions; a
    // small encoding and one of many kilobytes.
    for (size_t size : {1, 10000}) {
        asn_octetstring value;
        const std::vector<unsigned char> bytes(size, 0x5A);
        value.set_value(bytes.data(), bytes.size());
        const TRVBuffer der = TRVASNUtility::getDEREncoding(value);
        // One octet for the tag and one for a length below 128, so 1 byte encodes to 3. A length
        // of 10000 is written as 82 27 10, which makes 10004 in all. The formula would not fit
        // sizes from 128 to 255, which need two length octets.
        EXPECT_EQ(der.getLength(), size + (size < 128 ? 2 : 4));
        // The returned buffer carries the allocation functions it works with, so they can be
        // compared directly.
        const memory_funcs_t& funcs = der.get().memfuncs;
        EXPECT_EQ(funcs.plain, 1);
        EXPECT_EQ(funcs.plain_malloc, &trvasn_malloc);
        EXPECT_EQ(funcs.plain_free, &trvasn_free);
    }
}

TEST(TRVASNUtilityDER, EncodingOfASensitiveObjectIsSensitive)
{
    asn_octetstring secret(ASN_SENSITIVE);
    const unsigned char key[] = {1, 2, 3};
    secret.set_value(key, sizeof key);
    EXPECT_TRUE(TRVASNUtility::getDEREncoding(secret).get().is_sensitive());
    // The same bytes in an object built without the flag: the contents do not make an encoding
    // sensitive, the object's flag does.
    asn_octetstring plain;
    plain.set_value(key, sizeof key);
    EXPECT_FALSE(TRVASNUtility::getDEREncoding(plain).get().is_sensitive());
}

// A private key's record is ordinary with a sensitive cache: its DER holds
// the key, and no block it grows through may keep the key bytes when freed.
TEST(TRVASNUtilityDER, EncodingOfAPrivateKeyRecordLeavesNoKeyBytesBehind)
{
    trvtest::RecordingMemory memory;
    // One repeated value, so that any 64-byte stretch of the key left in a freed block matches the
    // search below, wherever the block was cut.
    const std::vector<unsigned char> key(3000, 0x5A);
    {
        // The inner scope destroys the record and its encoding before the freed blocks are
        // searched, so their own storage is covered too.
        PrivateKeyInfo info(ASN_SENSITIVE);
        info.version.set_value(0L);
        // The object identifier of rsaEncryption, one number for each of its seven arcs.
        const unsigned long rsa[] = {1, 2, 840, 113549, 1, 1, 1};
        ASSERT_EQ(info.privateKeyAlgorithm.algorithm.set_value(rsa, 7), 0);
        ASSERT_EQ(info.privateKey.set_value(key.data(), key.size()), 0);
        const TRVBuffer der = TRVASNUtility::getDEREncoding(info);
        EXPECT_TRUE(der.get().is_sensitive());
        EXPECT_GT(der.getLength(), key.size());
    }
    EXPECT_FALSE(memory.freedHolding(std::vector<unsigned char>(64, 0x5A)));
}

TEST(TRVASNUtilityDER, DecodingIgnoresTrailingBytesAndKeepsTheView)
{
    // A certificate followed by extra bytes.
    Bytes der = fixture::readBytes(fixture::path("x509/ca.der"));
    ASSERT_FALSE(der.empty());
    const size_t certLength = der.size();
    // A complete NULL element and then a lone byte, so both well-formed and broken trailing data
    // are present.
    der.insert(der.end(), {0x05, 0x00, 0xFF});
    const r_buffer_t view(der.data(), der.size());

    asn_sequence_of<asn_any> cert;   // any SEQUENCE, element by element
    TRVASNUtility::setDEREncoding(view, cert);
    EXPECT_EQ(view.data, der.data());
    EXPECT_EQ(view.length, der.size());
    // Encoding the decoded object again gives the certificate's own length, so the three extra
    // bytes did not become part of it.
    EXPECT_EQ(TRVASNUtility::getDEREncoding(cert).getLength(), certLength);
}

TEST(TRVASNUtilityDER, FailedDecodingRaisesTheRuntimeCode)
{
    // A valid OCTET STRING, so only its tag is wrong for an integer. The target must stay without
    // a value after the failure.
    const Bytes octets = fixture::fromHex("0401AA");
    asn_integer target;
    const Raised r = raised([&] {
        TRVASNUtility::setDEREncoding(r_buffer_t(octets.data(), octets.size()), target);
    });
    EXPECT_TRUE(r.asn);
    EXPECT_EQ(r.code, ASN_WRONG_TYPE);
    EXPECT_FALSE(target.is_present());
}

TEST(TRVASNUtilityDER, CopyGoesThroughTheEncoding)
{
    TRVPKCS11ASNKeyRecord source("Token1", bufferOf(fixture::fromHex("0102")));
    // Starts with a longer object id than the source's, so bytes kept from the old value would
    // show in the comparison.
    TRVPKCS11ASNKeyRecord destination("Other", bufferOf(fixture::fromHex("FFFFFF")));
    asn_object& result = copyASNObject(destination, source);
    EXPECT_EQ(&result, &destination);
    EXPECT_EQ(destination.getTokenLabel(), TRVString("Token1"));
    EXPECT_EQ(hexOf(destination.getObjectId()), "0102");
    // The copy is independent of its source.
    source.setTokenLabel("Changed");
    EXPECT_EQ(destination.getTokenLabel(), TRVString("Token1"));

    asn_integer unset, target;
    // A source without a value cannot be encoded, so the copy raises the same code as a direct
    // encoding.
    EXPECT_EQ(raised([&] { TRVASNUtility::copyASNObject(target, unset); }).code, ASN_VALUE_NOT_SET);
}

// A name as OpenSSL writes it.
Bytes opensslName(const X509_NAME* name)
{
    // Given a null pointer, i2d_X509_NAME allocates the output itself, and that memory has to go
    // back through OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(name, &der);
    // A negative length reports failure; it is raised to 0, so the result is then empty instead of
    // an invalid range.
    Bytes bytes(der, der + std::max(length, 0));
    OPENSSL_free(der);
    return bytes;
}

// Joins the two parts getKeptDEREncoding delivers, the tag and length written into header and the
// view of the contents it returns, into one complete element. The contents are copied at once
// because a view holds no bytes of its own. Eight bytes of room are plenty: a one-octet tag with a
// length up to 65535 needs four.
Bytes keptDER(const asn_object& object)
{
    unsigned char room[8];
    buffer_t header(room, sizeof room, ASN_ORDINARY);
    const r_buffer_t contents = TRVASNUtility::getKeptDEREncoding(object, header);
    Bytes bytes(header.data, header.data + header.length);
    bytes.insert(bytes.end(), contents.data, contents.data + contents.length);
    return bytes;
}

// A certificate's names, also once the certificate holds its encoding (as
// a validation leaves it), are the bytes OpenSSL writes for them, and a
// name changed since is given as it is now.  A version 3 certificate and a
// version 1 one, whose version is absent.
TEST(TRVASNUtilityDER, KeptNamesOfACertificate)
{
    const std::vector<Bytes> files = {fixture::readBytes(fixture::path("x509/ca.der")),
                                      fixture::readBytes(fixture::path("dbfile/cert-v1-long-names.der"))};
    std::vector<std::array<Bytes, 2>> names;
    for (const Bytes& der : files) {
        // d2i_X509 moves the pointer it is given past what it read, so it gets a copy.
        const unsigned char* p = der.data();
        std::unique_ptr<X509, decltype(&X509_free)> peer(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
        ASSERT_TRUE(peer);
        // Index 0 holds the issuer and index 1 the subject.
        names.push_back({opensslName(X509_get_issuer_name(peer.get())), opensslName(X509_get_subject_name(peer.get()))});
    }
    // Each issuer is later replaced by the other certificate's subject. If the subjects were
    // equal, the closing check that the subject stayed as it was could not tell the two names
    // apart.
    ASSERT_NE(names[0][1], names[1][1]);
    for (size_t i = 0; i < files.size(); ++i) {
        x509_certificate certificate;
        TRVASNUtility::setDEREncoding(r_buffer_t(files[i].data(), files[i].size()), certificate);
        TBSCertificate& tbs = certificate.tbsCertificate;
        // The order matters: the first round reads the names before get_encoding is called, the
        // second after it.
        for (bool encoded : {false, true}) {
            if (encoded) {
                ASSERT_EQ(certificate.get_encoding(), 0);
            }
            EXPECT_EQ(keptDER(tbs.issuer), names[i][0]) << i << encoded;
            EXPECT_EQ(keptDER(tbs.subject), names[i][1]) << i << encoded;
        }
        // 1 - i picks the other certificate, which works only with exactly two files.
        const Bytes& other = names[1 - i][1];
        TRVASNUtility::setDEREncoding(r_buffer_t(other.data(), other.size()), tbs.issuer);
        // Checked before and after the certificate is encoded again: an encoding kept from before
        // the change must not supply the old issuer.
        EXPECT_EQ(keptDER(tbs.issuer), other) << i;
        ASSERT_EQ(certificate.get_encoding(), 0);
        EXPECT_EQ(keptDER(tbs.issuer), other) << i;
        EXPECT_EQ(keptDER(tbs.subject), names[i][1]) << i;
    }
}

TEST(TRVASNUtilityDER, ElementSizes)
{
    // size counts the header too: in 30820001ff the octet 82 announces two length octets, giving a
    // header of 4 and, with one content byte, a size of 5. A trailing byte as in 3000ff is not
    // counted. Refused are a tag number continued in a second octet (1f21), five length octets
    // even though they say 1 and that byte is there, the indefinite form 80, and a tag with no
    // length.
    const struct {
        const char* hex;
        bool found;
        unsigned long header, size;
    } cases[] = {
        {"300100", true, 2, 3},           {"3081800000", false, 0, 0},  // 128 octets said, 2 there
        {"30820001ff", true, 4, 5},        {"3000ff", true, 2, 2},
        {"1f2100", false, 0, 0},           {"3085000000000100", false, 0, 0},
        {"3080", false, 0, 0},             {"30", false, 0, 0},
    };
    for (const auto& c : cases) {
        const Bytes bytes = fixture::fromHex(c.hex);
        unsigned long header = 0, size = 0;
        EXPECT_EQ(TRVASNUtility::getDERElementSize(bytes.data(), bytes.data() + bytes.size(), header, size), c.found)
            << c.hex;
        // The two outputs are compared only on success; what they hold after a refusal is left
        // open.
        if (c.found) {
            EXPECT_EQ(header, c.header) << c.hex;
            EXPECT_EQ(size, c.size) << c.hex;
        }
    }
}

class DERFileTest : public ::testing::Test {
protected:
    static Bytes fileBytes(const std::string& path) { return fixture::readBytes(path); }
    trvtest::ScratchDir dir;
};

TEST_F(DERFileTest, WritesCreatesAndTruncates)
{
    const std::string path = dir.file("out.der");
    const Bytes first = fixture::fromHex("3003020105");
    TRVASNUtility::writeDEREncodingToFile(path.c_str(), r_buffer_t(first.data(), first.size()));
    EXPECT_EQ(fileBytes(path), first);

    // Three bytes over a file of five: without truncation the last two old bytes would remain at
    // the end.
    asn_integer seven;
    seven.set_value(7L);
    TRVASNUtility::writeDEREncodingToFile(path.c_str(), seven);
    EXPECT_EQ(fixture::toHex(fileBytes(path)), "020107");
}

TEST_F(DERFileTest, SensitiveObjectGetsAPrivateFile)
{
    const std::string path = dir.file("key.der");
    asn_octetstring secret(ASN_SENSITIVE);
    const unsigned char key[] = {9, 9};
    secret.set_value(key, sizeof key);
    TRVASNUtility::writeDEREncodingToFile(path.c_str(), secret);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps only the permission bits. The file is new in the scratch directory, and only
    // its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DERFileTest, MissingDirectoryRaisesTheOpenFailure)
{
    const Bytes der = fixture::fromHex("0500");
    const Raised r = raised([&] {
        TRVASNUtility::writeDEREncodingToFile(dir.file("no/such/dir/x.der").c_str(),
                                              r_buffer_t(der.data(), der.size()));
    });
    // A failed open is raised as a general exception, not an ASN.1 one, with the errno value in
    // its message.
    EXPECT_FALSE(r.asn);
    EXPECT_EQ(r.code, TRV_ERR_INVALID_RETURN_VALUE);
    EXPECT_EQ(r.message, "fopen() returned error " + std::to_string(ENOENT));
}

TEST_F(DERFileTest, FullDiskIsReportedForSmallAndLargeWrites)
{
    // A few bytes stay in the stream's buffer until the close; a large
    // encoding fails in the write itself.  Both are errors.
    for (size_t size : {size_t(2), size_t(1) << 20}) {
        // /dev/full is a Linux device that can be opened but answers writes with ENOSPC.
        const Bytes der(size, 0x5A);
        const Raised r = raised([&] {
            TRVASNUtility::writeDEREncodingToFile("/dev/full", r_buffer_t(der.data(), der.size()));
        });
        EXPECT_EQ(r.code, TRV_ERR_INVALID_RETURN_VALUE) << size;
        // The search text starts at the parentheses, leaving the name of the failing call open,
        // since the two sizes may fail in different calls.
        EXPECT_NE(r.message.find("() returned error " + std::to_string(ENOSPC)), std::string::npos)
            << r.message;
    }
}

TEST(TRVASNUtilityStrings, LabelAlternatives)
{
    TRVASNLabelString label;
    ASSERT_EQ(label.printableLabel.set_value_printable("AB"), 0);
    // Setting an alternative's value and choosing that alternative are separate steps; getAsString
    // reads the chosen one.
    ASSERT_EQ(label.select(TRVASNLabelString::PRINTABLE), 0);
    EXPECT_EQ(TRVASNUtility::getAsString(label), TRVString("AB"));

    // A VisibleString label (1A) reads into the second alternative and is
    // written back as 1A.
    const Bytes visible = fixture::fromHex("1A04612D4062");
    r_buffer_t view(visible.data(), visible.size());
    TRVASNLabelString read;
    ASSERT_EQ(read.read(view), 0);
    EXPECT_EQ(read.selected(), TRVASNLabelString::VISIBLE);
    EXPECT_EQ(TRVASNUtility::getAsString(read), TRVString("a-@b"));
    EXPECT_EQ(hexOf(TRVASNUtility::getDEREncoding(read)), "1a04612d4062");

    // With no alternative chosen the failure is about the selection, a different code from that of
    // a string without a value.
    const Raised none = raised([] { TRVASNUtility::getAsString(TRVASNLabelString()); });
    EXPECT_TRUE(none.asn);
    EXPECT_EQ(none.code, ASN_SELECTION_OUT_OF_RANGE);
}

TEST(TRVASNUtilityStrings, UnsetStringRaises)
{
    EXPECT_EQ(raised([] { TRVASNUtility::getAsString(asn_printableString()); }).code,
              ASN_VALUE_NOT_SET);
}

TEST(TRVASNUtilitySetters, BytesBecomeTheContentsUnchanged)
{
    struct Case {
        const char* bytes;
        const char* integer;
        const char* bits;
        const char* octets;
    };
    // The integers show that the bytes are not treated as a number: 80 gets no leading zero to
    // make it positive, and neither the zeros of 000001 nor the first ff of ffff7f are dropped to
    // shorten it. A bit string's contents begin with the count of unused bits, here 00, so its
    // length is one more than the input's: 80 becomes 03020080.
    const Case cases[] = {
        {"80", "020180", "03020080", "040180"},
        {"000001", "0203000001", "030400000001", "0403000001"},
        {"ffff7f", "0203ffff7f", "030400ffff7f", "0403ffff7f"},
    };
    for (const Case& c : cases) {
        const TRVBuffer bytes = bufferOf(fixture::fromHex(c.bytes));
        asn_integer integer;
        asn_bitstring bits;
        asn_octetstring octets;
        TRVASNUtility::setASNInteger(integer, bytes);
        TRVASNUtility::setASNBitString(bits, bytes);
        TRVASNUtility::setASNOctetString(octets, bytes);
        EXPECT_EQ(hexOf(TRVASNUtility::getDEREncoding(integer)), c.integer);
        EXPECT_EQ(hexOf(TRVASNUtility::getDEREncoding(bits)), c.bits);
        EXPECT_EQ(hexOf(TRVASNUtility::getDEREncoding(octets)), c.octets);
        const unsigned char* p = nullptr;
        unsigned long n = 0;
        ASSERT_EQ(bits.get_value(p, n), 0);
        // get_value reports the length in bits, and every bit of the input counts.
        EXPECT_EQ(n, 8 * bytes.getLength());
    }
}

}  // namespace
