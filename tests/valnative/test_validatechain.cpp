// Paths of the fixture certificates through validateChain: each check's
// code in the checks' order and precedence, the same chains refused by
// openssl verify, the single checks at the edges of their rules, and the
// chain trace text.
#include "trverrorcodes.h"
#include "../trvcms/tracerecords.h"
#include "scratchdir.h"
#include "trvasnexception.h"
#include "trvdbexception.h"
#include "trvdirexception.h"
#include "trvexception.h"
#include "trvkryexception.h"
#include "trvkryutility.h"
#include "trvtrace.h"
#include "trvint64.h"
#include "trvvalexception.h"
#include "trvvalexceptionmap.h"
#include "trvvalidatechain.h"
#include "trvvaltime.h"
#include "trvchainstate.h"
#include "trvvalcheck.h"
#include "asn_wexotime.h"
#include "valtest.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>

using namespace valtest;

namespace {

// Owns a chain's certificate wrappers and keeps, in the same order, the raw pointers validateChain
// takes. Each wrapper sits behind a unique_ptr, so its address stays good while the owned vector
// grows. The pointers in certs live no longer than the Path itself.
struct Path {
    std::vector<std::unique_ptr<TRVValCert>> owned;
    std::vector<TRVValCert*> certs;

    explicit Path(const std::vector<std::string>& files)
    {
        for (const auto& f : files) {
            owned.push_back(std::make_unique<TRVValCert>(certificate(f).release(), 1));
            certs.push_back(owned.back().get());
        }
    }
    int validate() const
    {
        // The set of data sources is empty, so the expected codes come from the certificates given
        // and not from any store.
        return validateChain(certs, TRVValCert::DataSources(), TRVKRYUtility::getDefaultAlgorithmFactory());
    }
};

struct ChainCase {
    const char* name;   // also the row of verify.tsv, when openssl is asked
    // Anchor first, end entity last; opensslErrors also relies on this order when it hands out the
    // roles of the files.
    std::vector<std::string> path;
    int expected;
};

const ChainCase kChains[] = {
    {"good", {"root.pem", "ca.pem", "leaf.pem"}, 0},
    {"anchor alone", {"root.pem"}, 0},
    {"anchor not self-issued", {"ca.pem", "leaf.pem"}, TRVVAL_ERR_NAMES_DONT_CHAIN},
    {"wrongissuer", {"root.pem", "ca.pem", "leaf-wrongissuer.pem"}, TRVVAL_ERR_NAMES_DONT_CHAIN},
    {"empty issuer", {"root.pem", "ca.pem", "leaf-emptyissuer.pem"}, TRVVAL_ERR_NULL_CA_SUBJECT},
    {"inner and outer algorithms", {"root.pem", "ca.pem", "leaf-sigalg.pem"}, TRVVAL_ERR_SIGALG_MISMATCH},
    {"badsig", {"root.pem", "ca.pem", "leaf-badsig.pem"}, TRVVAL_ERR_SIGNATURE_MISMATCH},
    {"version 1 with unique ids", {"root.pem", "ca.pem", "leaf-v1uid.pem"}, TRVVAL_ERR_VER_EXCLUDES_UNIQUE_IDS},
    {"version 1 with unique ids and extensions", {"root.pem", "ca.pem", "leaf-v1uidext.pem"}, TRVVAL_ERR_VER_EXCLUDES_EXTNS},
    {"version 2 with extensions", {"root.pem", "ca.pem", "leaf-v2ext.pem"}, TRVVAL_ERR_VER_EXCLUDES_EXTNS},
    {"version 1", {"root.pem", "ca.pem", "leaf-v1.pem"}, 0},
    {"version 4", {"root.pem", "ca.pem", "leaf-v4.pem"}, TRVVAL_ERR_UNKNOWN_VERSION},
    {"validity range", {"root.pem", "ca.pem", "leaf-badrange.pem"}, TRVVAL_ERR_BAD_VALIDITY_RANGE},
    {"notyet", {"root.pem", "ca.pem", "leaf-notyet.pem"}, TRVVAL_ERR_CERT_NOT_YET_VALID},
    {"expired", {"root.pem", "ca.pem", "leaf-expired.pem"}, TRVVAL_ERR_CERT_EXPIRED},
    {"valid until 2055", {"root.pem", "ca.pem", "leaf-2055.pem"}, 0},
    {"critunknown", {"root.pem", "ca.pem", "leaf-critunknown.pem"}, TRVVAL_ERR_UNKNOWN_CRIT_XTNS},
    {"unknown critical over duplicate", {"root.pem", "ca.pem", "leaf-critdup.pem"}, TRVVAL_ERR_UNKNOWN_CRIT_XTNS},
    {"duplicate", {"root.pem", "ca.pem", "leaf-dup.pem"}, TRVVAL_ERR_DUP_XTNS},
    {"critical ediPartyName alone", {"root.pem", "ca.pem", "leaf-edisan-crit.pem"}, TRVVAL_ERR_UNRECOGNIZED_SUBJECTALTNAME},
    {"non-critical ediPartyName alone", {"root.pem", "ca.pem", "leaf-edisan.pem"}, 0},
    {"undecodable critical alternative name", {"root.pem", "ca.pem", "leaf-badsan.pem"}, TRVVAL_ERR_ASN_ERROR},
    {"nosign", {"root.pem", "ca-nosign.pem", "leaf.pem"}, TRVVAL_ERR_NO_SIGN_AUTH},
    {"non-CA signing", {"root.pem", "ca-nonca-signs.pem", "leaf.pem"}, TRVVAL_ERR_NONCA_SIGNED},
    {"noca", {"root.pem", "ca-noca.pem", "leaf.pem"}, TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA},
    {"end entity with path length", {"root.pem", "ca.pem", "leaf-pathlen-nonca.pem"}, TRVVAL_ERR_PATHLENGTH_WITH_NONCA},
    {"pathlen", {"root.pem", "ca-pathlen0.pem", "ca2.pem", "leaf2.pem"}, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED},
    {"path length 0 directly above the end entity", {"root.pem", "ca-pathlen0.pem", "leaf.pem"}, 0},
    {"negative path length", {"root.pem", "ca-pathlen-neg.pem", "leaf.pem"}, TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED},
    {"path length 2^32", {"root.pem", "ca-pathlen-2p32.pem", "ca2.pem", "leaf2.pem"}, 0},
};

// Runs openssl verify on the path and returns the error numbers it prints, joined by commas in the
// order printed, or "OK" when it prints none.
std::string opensslErrors(const std::vector<std::string>& path)
{
    const std::string dir = fixture::path("valnative/");
    std::string command = std::string(TRV_OPENSSL_COMMAND) + " verify -CAfile " + dir + path.front();
    // Only the certificates between the first and the last are passed as untrusted: for root, ca,
    // leaf that is i = 1 alone, for a path of four i = 1 and 2. A path of one file skips the loop,
    // and the file is then both trusted and checked.
    for (size_t i = 1; i + 1 < path.size(); ++i)
        command += " -untrusted " + dir + path[i];
    // popen reads standard output only, so standard error is merged into it to catch error lines
    // printed there.
    command += " " + dir + path.back() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "no openssl";
    std::string errors;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        int n = 0;
        // Matches only at the start of a line, and a result of 1 means the number was read. Two
        // such lines with 79 and 32 give "79,32"; other output is ignored.
        if (std::sscanf(line, "error %d at", &n) == 1)
            errors += (errors.empty() ? "" : ",") + std::to_string(n);
    }
    pclose(pipe);
    return errors.empty() ? "OK" : errors;
}

}  // namespace

TEST(ValidateChain, FixtureChainsGiveEachCheckItsCode)
{
    for (const auto& c : kChains)
        EXPECT_EQ(Path(c.path).validate(), c.expected) << c.name;
}

TEST(ValidateChain, OpensslRefusesTheSameChains)
{
    // What openssl verify said when the fixtures were made, and says now.
    std::map<std::string, std::string> recorded;
    for (const auto& line : fixture::readLines(fixture::path("valnative/verify.tsv"))) {
        const auto tab = line.find('\t');
        recorded[line.substr(0, tab)] = line.substr(tab + 1);
    }
    const std::map<std::string, std::string> expected = {
        {"good", "OK"},      {"badsig", "7"},       {"notyet", "9"},           {"expired", "10"}, {"pathlen", "25"},
        {"noca", "79"},      {"nosign", "79,32"},   {"critunknown", "34"},     {"wrongissuer", "20"}};
    // The whole maps are compared, so a row added to or missing from verify.tsv fails as well as a
    // changed verdict. It is an ASSERT because the loop below takes its answers from this table.
    ASSERT_EQ(recorded, expected);
    for (const auto& c : kChains) {
        if (!expected.count(c.name))
            continue;
        EXPECT_EQ(opensslErrors(c.path), expected.at(c.name)) << c.name;
        // The two sides number their errors differently, so only acceptance against refusal is
        // compared: "79,32" for nosign needs just some nonzero code here.
        EXPECT_EQ(Path(c.path).validate() == 0, expected.at(c.name) == "OK") << c.name;
    }
}

TEST(ValidateChain, ValidAtExactlyNotBeforeAndNotAfter)
{
    // leaf-2055: 2020-01-01 00:00:00 to 2055-01-01 00:00:00 (a GeneralizedTime).
    TRVValCert leaf(certificate("leaf-2055.pem").release(), 1);
    // Both ends belong to the validity period, so one second outside either is the first refusal.
    // notAfter lies beyond 2^31 - 1 (2147483647), which a signed 32-bit count of seconds could not
    // hold.
    const int64_t notBefore = 1577836800, notAfter = 2682374400;
    EXPECT_EQ(leaf.validateValidityTimeFrameAt(notBefore - 1), TRVVAL_ERR_CERT_NOT_YET_VALID);
    EXPECT_EQ(leaf.validateValidityTimeFrameAt(notBefore), 0);
    EXPECT_EQ(leaf.validateValidityTimeFrameAt(notAfter), 0);
    EXPECT_EQ(leaf.validateValidityTimeFrameAt(notAfter + 1), TRVVAL_ERR_CERT_EXPIRED);
    TRVValCert notYet(certificate("leaf-notyet.pem").release(), 1);   // from 2040-01-01
    EXPECT_EQ(notYet.validateValidityTimeFrameAt(2208988800 - 1), TRVVAL_ERR_CERT_NOT_YET_VALID);
    EXPECT_EQ(notYet.validateValidityTimeFrameAt(2208988800), 0);
}

// Dates as the validity check counts them, beside Python's
// calendar.timegm: the two-digit years' turn (49 and 50), leap days, the
// GeneralizedTime years, either side of 1970 and of 2^31.
TEST(ValidateChain, DatesCountAsTheCalendarDoes)
{
    // Each DER string is a tag (17 UTCTime, 18 GeneralizedTime), a length and ASCII digits ending
    // in Z. Year 49 reads as 2049 and 50 as 1950. 2100 is no leap year, so counting a 29 February
    // there would put the 1 March row 86400 too high. The row of -1 shows that -1 is a proper date
    // and cannot double as an error value.
    const struct {
        const char* der;
        int64_t seconds;
    } cases[] = {
        {"170d3439313233313233353935395a", 2524607999},         // UTCTime 491231235959Z
        {"170d3530303130313030303030305a", -631152000},         // UTCTime 500101000000Z
        {"170d3030303232393132303030305a", 951825600},          // UTCTime 000229120000Z
        {"170d3639313233313233353935395a", -1},                 // UTCTime 691231235959Z
        {"170d3338303131393033313430385a", 2147483648},         // UTCTime 380119031408Z
        {"180f32303530303130313030303030305a", 2524608000},     // 20500101000000Z
        {"180f32313030303330313030303030305a", 4107542400},     // 21000301000000Z
        {"180f39393939313233313233353935395a", 253402300799},   // 99991231235959Z
    };
    for (const auto& c : cases) {
        WexoTime time;
        ASSERT_EQ(decode(time, hex(c.der)), 0) << c.der;
        EXPECT_EQ(secondsOf(time, TRVValCheck("test"), __LINE__), c.seconds) << c.der;
    }
    // A time that was never decoded holds no date, and must raise an exception instead of passing
    // for some second count.
    WexoTime none;
    EXPECT_THROW(secondsOf(none, TRVValCheck("test"), __LINE__), TRVASNException);
    TRVChainState state(1);
    const int64_t now = state.now();
    // One second of leeway covers the clock ticking between the two readings. The repeated now()
    // below gets none: the state must give the same time again.
    EXPECT_LE(std::llabs(now - static_cast<int64_t>(std::time(nullptr))), 1);
    EXPECT_EQ(state.now(), now);
}

TEST(ValidateChain, ExtensionCacheAndState)
{
    // This leaf has both faults and each flag reports its own, although validateChain answers for
    // the same file with the unknown critical extension only.
    TRVValCert dup(certificate("leaf-critdup.pem").release(), 1);
    EXPECT_TRUE(dup.hasExtensions());
    EXPECT_TRUE(dup.hasCriticalExtension());
    EXPECT_TRUE(dup.hasDuplicateExtensions());
    EXPECT_TRUE(dup.hasUnknownCriticalExtension());
    EXPECT_TRUE(dup.getExtension(TRVASNOID::SubjectKeyIdentifier).isPresent());
    // An absent extension comes back as an object that is not present, so callers test isPresent()
    // and need no exception handling.
    EXPECT_FALSE(dup.getExtension(TRVASNOID::KeyUsage).isPresent());

    TRVValCert v1(certificate("leaf-v1.pem").release(), 1);
    EXPECT_FALSE(v1.hasExtensions());

    try {
        // The constructor itself must throw; reaching the next line is the failure.
        TRVChainState empty(0);
        ADD_FAILURE() << "a state of no certificates";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), TRV_ERR_INVALID_ARGUMENT);
    }
    TRVChainState state(4);
    EXPECT_TRUE(state.isFirst());
    // setPosition returns the position in force afterwards. Positions run from 1 to 4 here, so 5
    // is refused and the state stays at 1, while 4 is taken and leaves 0 remaining.
    EXPECT_EQ(state.setPosition(5), 1);
    EXPECT_EQ(state.setPosition(4), 4);
    EXPECT_TRUE(state.isLast());
    EXPECT_EQ(state.getRemaining(), 0);
    EXPECT_FALSE(state.havePermittedConstraints());
    EXPECT_FALSE(state.haveExcludedConstraints());
    EXPECT_FALSE(state.isExplicitPolicyRequired());
    state.updateExplicitPolicyState(3);
    // The counter can only be tightened by an update. Cut to 32 bits, 2^40 would become 0 and
    // wrongly replace the 3.
    state.updateExplicitPolicyState(int64_t(1) << 40);   // a larger value keeps the counter
    EXPECT_EQ(state.getExplicitPolicyCounter(), 3);
    EXPECT_TRUE(state.isExplicitPolicyRequired());
    EXPECT_TRUE(state.isPolicyMappingAllowed());
    // A negative value counts as a limit already used up, so mapping is off at once.
    state.updatePolicyMappingState(-5);
    EXPECT_FALSE(state.isPolicyMappingAllowed());
}

namespace {

// The VALCHAIN messages validateChain writes for the path.
std::vector<std::string> chainTrace(const std::vector<std::string>& files)
{
    // Declared before the trace, so the directory is destroyed after it.
    trvtest::ScratchDir dir;
    TRVTrace trace(0, TRVTRACE_VAL, TRVTRACE_VALCHAIN, dir.file("trace").c_str(), 1 << 20, 1);
    TRVTrace* saved = TRVTrace::s_defaultTracePtr;
    // validateChain takes no trace argument, so the process-wide default is swapped for the call.
    // It must be put back before this function returns, or it would point at a destroyed local.
    TRVTrace::s_defaultTracePtr = &trace;
    Path(files).validate();
    TRVTrace::s_defaultTracePtr = saved;
    // Tracing stops before the file is read back, so the records are not read while the trace is
    // still in use.
    trace.turnOff();
    std::vector<std::string> messages;
    for (const auto& r : readTraceRecords(dir.file("trace")))
        if (r.level == TRVTRACE_VALCHAIN)
            messages.push_back(r.message);
    return messages;
}

}  // namespace

TEST(ValidateChain, TraceText)
{
    // Subjects and serials as openssl x509 -nameopt RFC2253 -subject -serial prints them.
    const std::string path =
        "Validating Chain:\n"
        "\tCert1 DN:  CN=Test Root,O=TRV Tests,C=US\n"
        "\tCert1 S#:  0x01\n"
        "\tCert2 DN:  CN=Test CA,O=TRV Tests,C=US\n"
        "\tCert2 S#:  0x02\n"
        "\tCert3 DN:  CN=Test Leaf,O=TRV Tests,C=US\n";
    // Exactly two messages are expected: the whole chain as one text, numbered from 1 at the root,
    // then the outcome. The bad-signature leaf shares its subject and serial with the good one, so
    // only the second message differs below.
    EXPECT_EQ(chainTrace({"root.pem", "ca.pem", "leaf.pem"}),
              (std::vector<std::string>{path + "\tCert3 S#:  0x08\n", "Certificate chain was successfully validated."}));
    EXPECT_EQ(chainTrace({"root.pem", "ca.pem", "leaf-badsig.pem"}),
              (std::vector<std::string>{path + "\tCert3 S#:  0x08\n",
                                        "Cert3 failed because: TRVVAL_ERR_SIGNATURE_MISMATCH"}));
    // Here only the outcome matters: it names the CA in position 2, not the leaf under it.
    EXPECT_EQ(chainTrace({"root.pem", "ca-noca.pem", "leaf.pem"}).back(),
              "Cert2 failed because: TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA");
}

TEST(ValidateChain, ExceptionsMapToCodes)
{
    // A TRVVALException keeps its own code. The ASN, KRY, DB and DIR exceptions each collapse to
    // one code for their family, whatever number they carry, and a plain TRVException becomes the
    // unknown error.
    const std::pair<std::unique_ptr<TRVException>, int> cases[] = {
        {std::make_unique<TRVVALException>("x", 1, TRVVAL_ERR_NAME_NOT_PERMITTED, ""), TRVVAL_ERR_NAME_NOT_PERMITTED},
        {std::make_unique<TRVASNException>("x", 1, 0x04E80004, ""), TRVVAL_ERR_ASN_ERROR},
        {std::make_unique<TRVKRYException>("x", 1, 572004, ""), TRVVAL_ERR_KRY_ERROR},
        {std::make_unique<TRVDBException>("x", 1, 574016, ""), TRVVAL_ERR_DB_ERROR},
        {std::make_unique<TRVDIRException>("x", 1, 576001, ""), TRVVAL_ERR_DIR_ERROR},
        {std::make_unique<TRVException>("x", 1, TRV_ERR_INVALID_ARGUMENT, ""), TRVVAL_ERR_UNKNOWN_ERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validationCodeOf(*c.first), c.second) << c.first->getInstanceName().c_str();
    EXPECT_EQ(validationCodeOfUnknown(), TRVVAL_ERR_UNKNOWN_ERROR);
}

TEST(ValidateChain, CountsReadAsSigned64BitValues)
{
    // Contents are big-endian two's complement, so ff is -1 and 255 needs a leading 00. Values too
    // wide for 64 bits go to the nearest limit by sign. Keeping just the low eight bytes would
    // turn 2^64 into 0, and the last row, -2^72 + 2^64 - 1, into -1.
    const std::pair<const char*, int64_t> table[] = {
        {"020100", 0},
        {"0201ff", -1},
        {"020200ff", 255},
        {"02050100000000", int64_t(1) << 32},
        {"02087fffffffffffffff", INT64_MAX},
        {"0208ff00000000000000", -(int64_t(1) << 56)},
        {"0209010000000000000000", INT64_MAX},   // 2^64 saturates
        {"0209ff0000000000000000", INT64_MIN},   // -2^64 saturates
        {"020aff00ffffffffffffffff", INT64_MIN},
    };
    for (const auto& c : table) {
        asn_integer integer;
        ASSERT_EQ(decode(integer, hex(c.first)), 0) << c.first;
        EXPECT_EQ(readInt64(integer), c.second) << c.first;
    }
}
