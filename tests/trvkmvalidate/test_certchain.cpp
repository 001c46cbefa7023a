// Chains handed in as 3-byte-length framed DER certificates, and the
// self-signed test.  Inputs live in buffers of exactly their size, so the
// sanitizer build catches any read past them.
#include "validatetest.h"

#include "trverrorcodes.h"

#include <vector>

using namespace kmvalidate;

namespace {

// Checks chain validation and the self-signed test by return code and output flag. Chains are
// built by putting a 3-byte length before each certificate, leaf first and its issuer after it.
// The database tests store their records and CRLs first, because the verdict depends on what the
// database holds at the call, then validate through the public handle or the internal manager. The
// self-signed tests need no database.
void appendEntry(Bytes& chain, const Bytes& der)
{
    // The length goes in high byte first: 930 bytes is 0x0003A2 and gives 00 03 A2. Each cast
    // keeps the low eight bits, so an entry must stay below 2^24 bytes.
    chain.push_back(static_cast<unsigned char>(der.size() >> 16));
    chain.push_back(static_cast<unsigned char>(der.size() >> 8));
    chain.push_back(static_cast<unsigned char>(der.size()));
    chain.insert(chain.end(), der.begin(), der.end());
}

Bytes framed(std::initializer_list<std::string> names)
{
    Bytes chain;
    for (const std::string& name : names)
        appendEntry(chain, data(name + ".der"));
    return chain;
}

// The entries are fixture names without .der, in framing order, and a null crl stores none. The
// code also fixes the expected flag: 1 for code 0, otherwise 0.
struct ChainCase {
    const char* title;
    std::vector<std::pair<const char*, bool> > records;  // stored, trusted
    const char* crl;
    std::vector<std::string> entries;
    int code;
};

// Some rows differ in one input only: TrustedRootAlone and RootStoredUntrusted in the trusted
// flag, LeafThenIntermediate and IntermediateMissing in the second entry. Revocation is expected
// as TRVKM_ERR_UNKNOWN, the code test_validatecert.cpp pairs with TRVVAL_ERR_REVOKED_CERT.
const ChainCase kChains[] = {
    {"LeafThenIntermediate", {{"root", true}}, nullptr, {"leaf", "inter"}, 0},
    {"TrustedRootAlone", {{"root", true}}, nullptr, {"root"}, 0},
    // The trust points hold only trusted self-signed records: no chain.
    {"UntrustedSelfSignedNotStored", {{"root", true}}, nullptr, {"untrusted"}, TRVKM_ERR_VALIDATION},
    {"RootStoredUntrusted", {{"root", false}}, nullptr, {"root"}, TRVKM_ERR_VALIDATION},
    // The trusted root's key and names under another serial number: the
    // validators take no self-signed target that is not a trust point, so
    // they refuse it before the database is asked for its record.
    {"SelfSignedCopyOfTheRootNotStored", {{"root", true}}, nullptr, {"root-again"}, TRVKM_ERR_VALIDATION},
    {"ExpiredIntermediate", {{"root", true}}, nullptr, {"leaf", "inter-expired"},
     TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD},
    {"LeafRevokedByStoredCRL", {{"root", true}}, "crl-inter-revokes-leaf", {"leaf", "inter"}, TRVKM_ERR_UNKNOWN},
    {"IntermediateMissing", {{"root", true}}, nullptr, {"leaf"}, TRVKM_ERR_VALIDATION},
};

// KeyDatabase is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ValidateCertChain : public KeyDatabase, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ValidateCertChain, AnswersAndSetsValidOnlyOnSuccess)
{
    const ChainCase& c = GetParam();
    for (const auto& record : c.records)
        store(record.first, record.second);
    if (c.crl != nullptr)
        storeCRL(c.crl);
    Bytes chain;
    for (const std::string& name : c.entries)
        appendEntry(chain, data(name + ".der"));
    // 7 is neither answer, so a call that leaves the flag untouched fails the check below.
    TRVKM_BOOL valid = 7;
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, chain.data(), static_cast<unsigned int>(chain.size()), &valid), c.code);
    EXPECT_EQ(valid, c.code == 0 ? 1 : 0);
}

// The title becomes part of the test name, so titles must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ValidateCertChain, ::testing::ValuesIn(kChains),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.title; });

// Framings whose lengths do not fill the input exactly.
struct Framing {
    const char* title;
    std::function<void(Bytes&)> edit;
};

// Each edit starts from the framed leaf and intermediate. b[0] to b[2] are the first length, so
// 0xFF in b[0] claims at least 16711680 bytes. The second length starts at 3 + the leaf's size,
// and 2 further on is its low byte. The last edit replaces everything with a zero length and one
// stray byte.
const Framing kBadFramings[] = {
    {"FirstLengthOneTooLong", [](Bytes& b) { b[2] += 1; }},
    {"FirstLengthBeyondAll", [](Bytes& b) { b[0] = 0xFF; }},
    {"SecondLengthOneTooLong", [](Bytes& b) { b[3 + data("leaf.der").size() + 2] += 1; }},
    {"SecondEntryCut", [](Bytes& b) { b.pop_back(); }},
    {"TrailingByte", [](Bytes& b) { b.push_back(0x30); }},
    {"TrailingPartialLength", [](Bytes& b) { b.insert(b.end(), {0x00, 0x01}); }},
    {"OnlyTwoBytes", [](Bytes& b) { b.resize(2); }},
    {"FirstLengthZeroThenShortTail", [](Bytes& b) { b = {0x00, 0x00, 0x00, 0x05}; }},
};

class BadFraming : public KeyDatabase, public ::testing::WithParamInterface<Framing> {};

TEST_P(BadFraming, IsRefusedWithoutReadingOutside)
{
    // With this root the unedited chain validates, as LeafThenIntermediate shows, so a refusal
    // here comes from the framing alone.
    store("root", true);
    Bytes chain = framed({"leaf", "inter"});
    GetParam().edit(chain);
    // An exactly sized copy: a read past it is a heap overflow.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[chain.size()]);
    // The vector will not do as input: after pop_back or resize its capacity can exceed its size,
    // and a read past the end could stay inside the allocation.
    std::copy(chain.begin(), chain.end(), exact.get());
    TRVKM_BOOL valid = 7;
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, exact.get(), static_cast<unsigned int>(chain.size()), &valid),
              TRVKM_ERR_PARAMETER);
    EXPECT_EQ(valid, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFraming, ::testing::ValuesIn(kBadFramings),
                         [](const ::testing::TestParamInfo<Framing>& info) { return info.param.title; });

TEST_F(KeyDatabase, ChainArgumentsAreChecked)
{
    const Bytes chain = framed({"root"});
    const unsigned int n = static_cast<unsigned int>(chain.size());
    TRVKM_BOOL valid = 7;
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, chain.data(), n, nullptr), TRVKM_ERR_NULL_PARAMETER);
    // A zero length answers like a null pointer, and the flag is still cleared.
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, chain.data(), 0, &valid), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(valid, 0);
    // Set again, since the call before left 0 and would hide a missing write.
    valid = 7;
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, nullptr, n, &valid), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(TRVKM_ValidateCertChain(0, chain.data(), n, &valid), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_ValidateCertChain(handle + 1000, chain.data(), n, &valid), TRVKM_ERR_INVALID_DB_HANDLE);
    // Framing right, contents not a certificate.
    Bytes junk;
    // The length field says 3 and three bytes follow, so the framing passes and the refusal has to
    // come from decoding the contents.
    appendEntry(junk, Bytes{0x04, 0x01, 0x00});
    const int rc = TRVKM_ValidateCertChain(handle, junk.data(), static_cast<unsigned int>(junk.size()), &valid);
    EXPECT_TRUE(rc == TRVKM_ERR_ASN || rc == TRVKM_ERR_ASN_PARAMETER) << rc;
    EXPECT_EQ(valid, 0);
}

// The internal form: the view starts at the first certificate and counts
// its length field; the first length comes apart.
TEST_F(KeyDatabase, InternalChainFormRaises)
{
    store("root", true);
    const Bytes chain = framed({"leaf", "inter"});
    const unsigned int first = static_cast<unsigned int>(data("leaf.der").size());
    // The pointer skips the first length field but the size still counts it. With certificates of
    // 100 and 200 bytes the chain has 306 bytes, of which 303 follow the pointer, so the view's
    // size is not the number of readable bytes.
    const r_buffer_t list(chain.data() + 3, chain.size());
    EXPECT_EQ(trvtest::errorOf([&] { KMCMS_ValidateCertChain(&db(), list, first); }), 0);
    EXPECT_EQ(trvtest::errorOf([&] { KMCMS_ValidateCertChain(&db(), list, first + 1); }), TRV_ERR_INVALID_ARGUMENT);
    // Counts the leaf and its length field only. The framing is right, so the failure is the
    // missing intermediate and not an invalid argument.
    const r_buffer_t leafOnly(chain.data() + 3, first + 3);
    EXPECT_EQ(trvtest::errorOf([&] { KMCMS_ValidateCertChain(&db(), leafOnly, first); }), TRVVAL_ERR_NO_CHAIN_BUILT);
}

struct SelfSignedCase {
    const char* title;
    const char* name;
    int code;
    TRVKM_BOOL selfSigned;
};

// Equal subject and issuer names are not enough: mirror has them but another key signed it, so the
// answer is 0 with no error. An algorithm that cannot be checked is an error instead, and the flag
// is 0 there too.
const SelfSignedCase kSelfSigned[] = {
    {"Root", "root", 0, 1},
    {"RootAgain", "root-again", 0, 1},
    {"Leaf", "leaf", 0, 0},
    {"SameNamesOtherSigner", "mirror", 0, 0},
    {"UnsupportedSignatureAlgorithm", "sha256", TRVKM_ERR_CRYPTO_ALGORITHM, 0},
};

class IsSelfSigned : public ::testing::TestWithParam<SelfSignedCase> {};

TEST_P(IsSelfSigned, ChecksTheSignatureWithItsOwnKey)
{
    // There is no KeyDatabase set-up here to initialise the library.
    ASSERT_EQ(TRVKM_Init(), 0);
    const SelfSignedCase& c = GetParam();
    const Bytes der = data(std::string(c.name) + ".der");
    TRVKM_BOOL out = 7;
    EXPECT_EQ(TRVKM_IsSelfSignedCert(der.data(), static_cast<unsigned int>(der.size()), &out), c.code);
    EXPECT_EQ(out, c.selfSigned);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsSelfSigned, ::testing::ValuesIn(kSelfSigned),
                         [](const ::testing::TestParamInfo<SelfSignedCase>& info) { return info.param.title; });

TEST(IsSelfSignedArguments, AreChecked)
{
    const Bytes der = data("root.der");
    TRVKM_BOOL out = 7;
    EXPECT_EQ(TRVKM_IsSelfSignedCert(der.data(), static_cast<unsigned int>(der.size()), nullptr),
              TRVKM_ERR_NULL_PARAMETER);
    // The length is not zero, so only the null pointer can cause the refusal.
    EXPECT_EQ(TRVKM_IsSelfSignedCert(nullptr, 10, &out), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(out, 0);
    out = 7;
    EXPECT_EQ(TRVKM_IsSelfSignedCert(der.data(), 0, &out), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(out, 0);
    // Cut short: not a certificate.
    out = 7;
    const int rc = TRVKM_IsSelfSignedCert(der.data(), static_cast<unsigned int>(der.size() / 2), &out);
    EXPECT_TRUE(rc == TRVKM_ERR_ASN || rc == TRVKM_ERR_ASN_PARAMETER) << rc;
    EXPECT_EQ(out, 0);
}

}  // namespace

namespace {

// A leaf whose signature no longer verifies under its issuer's key.
TEST_F(KeyDatabase, BrokenLeafSignatureIsASignatureFailure)
{
    store("root", true);
    Bytes leaf = data("leaf.der");
    // A certificate ends with its signature value, so flipping the last bit keeps the DER well
    // formed. Decoding succeeds and the failure shows up in the signature check.
    leaf.back() ^= 0x01;
    Bytes chain;
    appendEntry(chain, leaf);
    appendEntry(chain, data("inter.der"));
    TRVKM_BOOL valid = 7;
    EXPECT_EQ(TRVKM_ValidateCertChain(handle, chain.data(), static_cast<unsigned int>(chain.size()), &valid),
              TRVKM_ERR_VALIDATION_KEY_SIGNATURE);
    EXPECT_EQ(valid, 0);
}

}  // namespace
