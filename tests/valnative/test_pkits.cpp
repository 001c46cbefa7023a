// PKITS in its SHA-1 edition (tests/data/pkits/make-pkits.sh, made in the
// build tree) through validateChain over each case's path: every case of
// the sections run gives the PKITS verdict, with the code of its check, or
// is named below with the reason it differs.  openssl verify must reach the
// same verdict on both editions of each case run, which checks the tool.
#include "scratchdir.h"
#include "trvkryutility.h"
#include "trvvalidatechain.h"
#include "valtest.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#ifdef TRV_PKITS_SHA1_DIR

namespace {

const char* const kSections[] = {"4.1.", "4.2.", "4.3.", "4.6.", "4.7.", "4.16."};

// The code of each refused case.
const std::map<std::string, int> kRefusals = {
    {"4.1.2", 575012},  {"4.1.3", 575012},  {"4.2.1", 575017},  {"4.2.2", 575017},  {"4.2.5", 575018},
    {"4.2.6", 575018},  {"4.2.7", 575018},  {"4.3.1", 575044},  {"4.3.2", 575044},
    // keyCertSign on a CA whose cA is FALSE: key usage is checked before basic constraints.
    {"4.6.2", 575029},  {"4.6.3", 575029},  {"4.6.5", 575027},  {"4.6.6", 575027},  {"4.6.9", 575027},
    {"4.6.10", 575027}, {"4.6.11", 575027}, {"4.6.12", 575027}, {"4.6.16", 575027}, {"4.7.1", 575028},
    {"4.7.2", 575028},  {"4.16.2", 575019}};

struct Divergence {
    int code;             // what the X.509 method answers; -1: not run
    const char* reason;
};

const std::map<std::string, Divergence> kDivergences = {
    {"4.1.4", {-1, "DSA keys under the X9.57 identifier are refused by the toolbox; openssl cannot inherit "
                   "DSA parameters, so the editions differ"}},
    {"4.1.5", {-1, "as 4.1.4"}},
    {"4.1.6", {-1, "as 4.1.4"}},
    {"4.3.4", {575044, "PrintableString comparison folds runs of spaces but keeps leading and trailing ones"}},
    {"4.3.11", {575044, "names other than PrintableString compare exactly, so UTF8String case differs"}},
    {"4.6.1", {0, "the X.509 method takes a CA without basic constraints"}},
    {"4.6.15", {575027, "self-issued certificates count in pathLenConstraint"}},
    {"4.6.17", {575027, "self-issued certificates count in pathLenConstraint"}},
    {"4.7.4", {0, "a CRL signer's key usage is not examined"}},
    {"4.7.5", {0, "a CRL signer's key usage is not examined"}},
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        out.push_back(part);
    return out;
}

fixture::Bytes caseCertificate(const std::string& dir, const std::string& name)
{
    return fixture::readBytes(dir + "/certs/" + name + ".crt");
}

int ours(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<TRVValCert>> owned;
    std::vector<TRVValCert*> path;
    for (const auto& n : names) {
        auto cert = std::make_unique<x509_certificate>();
        EXPECT_EQ(valtest::decode(*cert, caseCertificate(TRV_PKITS_SHA1_DIR, n)), 0) << n;
        owned.push_back(std::make_unique<TRVValCert>(cert.release(), 1));
        path.push_back(owned.back().get());
    }
    return validateChain(path, TRVValCert::DataSources(), TRVKRYUtility::getDefaultAlgorithmFactory());
}

// openssl verify's verdict on one edition: true when it accepts the path.
bool opensslAccepts(const std::string& dir, const std::vector<std::string>& names)
{
    trvtest::ScratchDir scratch;
    const std::string openssl = TRV_OPENSSL_COMMAND;
    std::vector<std::string> pems;
    for (const auto& n : names) {
        pems.push_back(scratch.file(n + ".pem"));
        const std::string convert =
            openssl + " x509 -inform der -in " + dir + "/certs/" + n + ".crt -out " + pems.back();
        EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
    }
    std::string command = openssl + " verify -CAfile " + pems.front();
    for (size_t i = 1; i + 1 < pems.size(); ++i)
        command += " -untrusted " + pems[i];
    command += " " + pems.back() + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

TEST(Pkits, Sha1EditionThroughValidateChain)
{
    const auto lines = fixture::readLines(std::string(TRV_PKITS_SHA1_DIR) + "/cases.tsv");
    std::set<std::string> run;
    for (const auto& line : lines) {
        const auto f = split(line, '\t');
        ASSERT_GE(f.size(), 4u) << line;
        const std::string& number = f[0];
        bool wanted = false;
        for (const char* s : kSections)
            wanted = wanted || number.rfind(s, 0) == 0;
        if (!wanted)
            continue;
        const bool valid = f[2] == "1";
        const auto names = split(f[3], ',');
        const auto divergence = kDivergences.find(number);
        int expected = valid ? 0 : -2;
        if (divergence != kDivergences.end())
            expected = divergence->second.code;
        else if (!valid)
            expected = kRefusals.count(number) ? kRefusals.at(number) : -2;
        if (expected == -1)
            continue;
        ASSERT_NE(expected, -2) << number << " is refused by PKITS but has no code here";
        EXPECT_EQ(ours(names), expected) << number << " " << f[1];
        EXPECT_EQ(opensslAccepts(TRV_PKITS_DIR, names), opensslAccepts(TRV_PKITS_SHA1_DIR, names))
            << number << ": openssl's verdicts on the two editions differ";
        run.insert(number);
    }
    EXPECT_EQ(run.size(), 46u);
}

#else

TEST(Pkits, Sha1EditionThroughValidateChain)
{
    GTEST_SKIP() << "no PKITS data (TRV_PKITS_DIR)";
}

#endif
