// PKITS in its SHA-1 edition (tests/data/pkits/make-pkits.sh, made in the
// build tree) through validateChain over each case's path: every case of
// the sections run gives the PKITS verdict, with the code of its check, or
// is named below with the reason it differs.  openssl verify must reach the
// same verdict on both editions of each case run, which checks the tool.
#include "scratchdir.h"
#include "trvkryutility.h"
#include "trvvalidatechain.h"
#include "authoritykeyidentifier.h"
#include "memorysource.h"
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

namespace {

// Through the PKIX validator of TRVValidator::create: the anchor is the one
// trust point, the case's CRLs answer getCRLs and getARLs alike.  The
// cases are the rows of cases.tsv at PKITS's default inputs (initial policy
// set anyPolicy, nothing required or inhibited); a case with no such row
// has no input here and is not run.  Every PKITS suite of certificates and
// CRLs laid out as cases.tsv runs the same way.
const char* const kPkixSections[] = {"4.1.", "4.2.", "4.3.", "4.4.", "4.5.", "4.6.", "4.7.", "4.8.",
                                     "4.9.", "4.10.", "4.11.", "4.12.", "4.13.", "4.14.", "4.16."};

struct Outcome {
    int code;             // -1: not run
    const char* reason;   // null: the PKITS verdict, with this code
};

const std::map<std::string, Outcome> kPkixOutcomes = {
    // PKITS refuses these, and so does the PKIX validator, with this code.
    {"4.1.2", {575012, nullptr}}, {"4.1.3", {575012, nullptr}}, {"4.1.6", {575012, nullptr}},
    {"4.2.1", {575017, nullptr}}, {"4.2.2", {575017, nullptr}},
    {"4.2.5", {575018, nullptr}}, {"4.2.6", {575018, nullptr}}, {"4.2.7", {575018, nullptr}},
    {"4.3.1", {575044, nullptr}}, {"4.3.2", {575044, nullptr}},
    {"4.4.2", {575032, nullptr}}, {"4.4.3", {575032, nullptr}}, {"4.4.8", {575032, nullptr}}, {"4.4.9", {575032, nullptr}}, {"4.4.15", {575032, nullptr}}, {"4.4.18", {575032, nullptr}},
    {"4.5.8", {575049, nullptr}}, {"4.6.1", {575049, nullptr}}, {"4.6.3", {575049, nullptr}},
    {"4.6.2", {575025, nullptr}},
    {"4.6.5", {575027, nullptr}}, {"4.6.6", {575027, nullptr}}, {"4.6.9", {575027, nullptr}}, {"4.6.10", {575027, nullptr}}, {"4.6.11", {575027, nullptr}}, {"4.6.12", {575027, nullptr}}, {"4.6.16", {575027, nullptr}},
    {"4.7.1", {575028, nullptr}}, {"4.7.2", {575028, nullptr}},
    {"4.9.5", {575055, nullptr}}, {"4.9.7", {575055, nullptr}}, {"4.9.8", {575055, nullptr}},
    {"4.10.2", {575058, nullptr}}, {"4.10.4", {575058, nullptr}}, {"4.10.7", {575058, nullptr}}, {"4.10.8", {575058, nullptr}}, {"4.10.10", {575058, nullptr}}, {"4.11.1", {575058, nullptr}}, {"4.11.3", {575058, nullptr}}, {"4.11.5", {575058, nullptr}}, {"4.11.6", {575058, nullptr}}, {"4.11.8", {575058, nullptr}}, {"4.11.9", {575058, nullptr}}, {"4.11.10", {575058, nullptr}}, {"4.11.11", {575058, nullptr}},
    {"4.12.1", {575019, nullptr}}, {"4.12.4", {575019, nullptr}}, {"4.12.5", {575019, nullptr}}, {"4.12.6", {575019, nullptr}}, {"4.12.8", {575019, nullptr}}, {"4.12.10", {575019, nullptr}}, {"4.16.2", {575019, nullptr}},
    {"4.13.2", {575047, nullptr}}, {"4.13.3", {575047, nullptr}}, {"4.13.12", {575047, nullptr}}, {"4.13.13", {575047, nullptr}}, {"4.13.20", {575047, nullptr}}, {"4.13.22", {575047, nullptr}}, {"4.13.24", {575047, nullptr}}, {"4.13.28", {575047, nullptr}}, {"4.13.29", {575047, nullptr}}, {"4.13.31", {575047, nullptr}}, {"4.13.35", {575047, nullptr}}, {"4.13.38", {575047, nullptr}},
    {"4.13.7", {575048, nullptr}}, {"4.13.8", {575048, nullptr}}, {"4.13.9", {575048, nullptr}}, {"4.13.10", {575048, nullptr}}, {"4.13.15", {575048, nullptr}}, {"4.13.16", {575048, nullptr}}, {"4.13.17", {575048, nullptr}}, {"4.13.26", {575048, nullptr}}, {"4.13.33", {575048, nullptr}}, {"4.13.37", {575048, nullptr}},
    // PKITS decides otherwise, for the reason given.
    {"4.3.4", {575044, "names other than PrintableString compare exactly, and PrintableString "
         "keeps leading and trailing spaces"}},
    {"4.3.11", {575044, "as 4.3.4"}},
    {"4.4.1", {0, "soft fail: a missing CRL is passed over"}},
    {"4.4.4", {0, "soft fail: a CRL whose signature fails is passed over"}},
    {"4.4.5", {0, "soft fail: no CRL of the certificate's issuer, passed over as missing"}},
    {"4.4.6", {0, "as 4.4.5"}},
    {"4.4.10", {0, "a CRL with an unknown critical extension is still read; it does not "
         "list the certificate"}},
    {"4.4.11", {0, "soft fail: an expired CRL is passed over"}},
    {"4.4.12", {0, "as 4.4.11"}},
    {"4.4.20", {0, "a CRL is checked only with the key of the certificate above; one "
         "signed by another key is passed over"}},
    {"4.4.21", {0, "as 4.4.20"}},
    {"4.5.2", {0, "as 4.4.20"}},
    {"4.5.5", {0, "as 4.4.20"}},
    {"4.5.7", {0, "as 4.4.20"}},
    {"4.6.4", {575049, "CAs need critical basic constraints"}},
    {"4.6.15", {575027, "self-issued certificates count in pathLenConstraint"}},
    {"4.6.17", {575027, "as 4.6.15"}},
    {"4.7.4", {0, "a CRL signer's key usage is not examined"}},
    {"4.7.5", {0, "as 4.7.4"}},
    {"4.8.4", {0, "non-critical certificate policies never narrow the acceptable set, and "
         "no explicit policy is asked for"}},
    {"4.8.5", {0, "as 4.8.4"}},
    {"4.8.7", {0, "as 4.8.4"}},
    {"4.8.8", {0, "as 4.8.4"}},
    {"4.8.9", {0, "as 4.8.4"}},
    {"4.8.12", {0, "as 4.8.4"}},
    {"4.9.3", {0, "requireExplicitPolicy r is counted from the certificate below its "
         "bearer: r certificates may follow without a policy, one more than RFC "
         "5280 allows"}},
    {"4.10.9", {575058, "critical policy mappings are refused"}},
    {"4.10.11", {575058, "as 4.10.9"}},
    {"4.10.13", {575058, "as 4.10.9"}},
    {"4.10.14", {575058, "as 4.10.9"}},
    {"4.11.2", {575058, "as 4.10.9"}},
    {"4.11.4", {575058, "as 4.10.9"}},
    {"4.11.7", {575058, "as 4.10.9"}},
    {"4.12.2", {575019, "anyPolicy is a plain policy: inhibitAnyPolicy is not recognised, so "
         "critical it is unknown"}},
    {"4.12.3", {575019, "as 4.12.2"}},
    {"4.12.7", {575019, "as 4.12.2"}},
    {"4.12.9", {575019, "as 4.12.2"}},
    {"4.13.19", {575047, "self-issued certificates are subject to name constraints"}},
    {"4.14.2", {0, "soft fail: the lists of the distribution point are missing (the "
         "sources hold CRLs by issuer) or their issuing distribution point does "
         "not match, and are passed over"}},
    {"4.14.3", {0, "as 4.14.2"}},
    {"4.14.6", {0, "as 4.14.2"}},
    {"4.14.8", {0, "as 4.14.2"}},
    {"4.14.9", {0, "as 4.14.2"}},
    // Outside the design: onlyContainsUserCerts, onlyContainsCACerts,
    // onlySomeReasons, indirectCRL and cRLIssuer are not examined.
    {"4.14.11", {-1, "outside"}}, {"4.14.12", {-1, "outside"}}, {"4.14.13", {-1, "outside"}}, {"4.14.14", {-1, "outside"}},
    {"4.14.15", {-1, "outside"}}, {"4.14.16", {-1, "outside"}}, {"4.14.17", {-1, "outside"}}, {"4.14.18", {-1, "outside"}},
    {"4.14.19", {-1, "outside"}}, {"4.14.20", {-1, "outside"}}, {"4.14.21", {-1, "outside"}}, {"4.14.22", {-1, "outside"}},
    {"4.14.23", {-1, "outside"}}, {"4.14.24", {-1, "outside"}}, {"4.14.25", {-1, "outside"}}, {"4.14.26", {-1, "outside"}},
    {"4.14.27", {-1, "outside"}}, {"4.14.28", {-1, "outside"}}, {"4.14.29", {-1, "outside"}}, {"4.14.30", {-1, "outside"}},
    {"4.14.31", {-1, "outside"}}, {"4.14.32", {-1, "outside"}}, {"4.14.33", {-1, "outside"}}, {"4.14.34", {-1, "outside"}},
    {"4.14.35", {-1, "outside"}},
};

std::unique_ptr<TRVValCert> pkitsCertificate(const std::string& name)
{
    auto cert = std::make_unique<x509_certificate>();
    EXPECT_EQ(valtest::decode(*cert, caseCertificate(TRV_PKITS_SHA1_DIR, name)), 0) << name;
    return std::make_unique<TRVValCert>(cert.release(), 1);
}

fixture::Bytes keyIdentifier(const TRVValCert& cert, TRVASNOID::Type type)
{
    const TRVCachedExtension entry = cert.getExtension(type);
    const asn_octetstring* id = nullptr;
    if (type == TRVASNOID::SubjectKeyIdentifier)
        id = entry.valueAs<asn_octetstring>();
    else if (const auto* akid = entry.valueAs<AuthorityKeyIdentifier>())
        id = akid->keyIdentifier.is_present() ? &akid->keyIdentifier.value() : nullptr;
    return id ? valtest::encode(*id) : fixture::Bytes();
}

// The certification path of a case's certificates, anchor first: from the
// end entity up, each certificate's issuer is the nearest earlier one of
// its issuer's name whose key identifier its authority key identifier
// names (else simply the one before).  Certificates PKITS lists only to
// verify CRLs are no link of it and are left out.
std::vector<std::string> pathOf(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<TRVValCert>> certs;
    for (const auto& n : names)
        certs.push_back(pkitsCertificate(n));
    std::vector<std::string> path{names.back()};
    size_t at = names.size() - 1;
    while (at > 0) {
        const TRVValCert& c = *certs[at];
        const fixture::Bytes akid = keyIdentifier(c, TRVASNOID::AuthorityKeyIdentifier);
        size_t issuer = at - 1;
        for (size_t i = at; i-- > 0;) {
            const fixture::Bytes skid = keyIdentifier(*certs[i], TRVASNOID::SubjectKeyIdentifier);
            if (certs[i]->getCertificate().tbsCertificate.subject == c.getCertificate().tbsCertificate.issuer &&
                (akid.empty() || skid.empty() || akid == skid)) {
                issuer = i;
                break;
            }
        }
        path.insert(path.begin(), names[issuer]);
        at = issuer;
    }
    return path;
}

struct PkitsCase {
    std::string number;
    bool valid;
    std::vector<std::string> certificates;   // anchor first
    std::vector<std::string> crls;
};

bool defaultInputs(const std::vector<std::string>& f)
{
    return f.size() >= 9 && f[5] == "anyPolicy" && f[6] == "false" && f[7] == "false" && f[8] == "false";
}

std::vector<PkitsCase> pkitsCases()
{
    std::vector<PkitsCase> out;
    std::set<std::string> seen;
    for (const auto& line : fixture::readLines(std::string(TRV_PKITS_SHA1_DIR) + "/cases.tsv")) {
        const auto f = split(line, '\t');
        if (f.size() < 5 || !defaultInputs(f) || seen.count(f[0]))
            continue;
        bool wanted = false;
        for (const char* s : kPkixSections)
            wanted = wanted || f[0].rfind(s, 0) == 0;
        if (!wanted)
            continue;
        seen.insert(f[0]);
        out.push_back({f[0], f[2] == "1", pathOf(split(f[3], ',')), split(f[4], ',')});
    }
    return out;
}

valtest::MemorySource pkitsSource(const std::vector<std::string>& certificates, const std::vector<std::string>& crls)
{
    valtest::MemorySource source;
    for (const auto& c : certificates)
        source.store().certificates.push_back(caseCertificate(TRV_PKITS_SHA1_DIR, c));
    for (const auto& c : crls)
        source.store().crls.push_back(fixture::readBytes(std::string(TRV_PKITS_SHA1_DIR) + "/crls/" + c + ".crl"));
    return source;
}

bool throughSelfIssuedCA(const std::vector<std::string>& names)
{
    for (size_t i = 1; i + 1 < names.size(); ++i) {
        auto cert = std::make_unique<x509_certificate>();
        EXPECT_EQ(valtest::decode(*cert, caseCertificate(TRV_PKITS_SHA1_DIR, names[i])), 0);
        if (cert->tbsCertificate.subject == cert->tbsCertificate.issuer)
            return true;
    }
    return false;
}

}  // namespace

TEST(Pkits, Sha1EditionThroughThePkixValidator)
{
    int run = 0;
    for (const PkitsCase& c : pkitsCases()) {
        const auto outcome = kPkixOutcomes.find(c.number);
        int expected = c.valid ? 0 : -2;
        if (outcome != kPkixOutcomes.end())
            expected = outcome->second.code;
        if (expected == -1)
            continue;
        ASSERT_NE(expected, -2) << c.number << " is refused by PKITS but has no code here";
        valtest::MemorySource trust = pkitsSource({c.certificates.front()}, {});
        valtest::MemorySource crls = pkitsSource({}, c.crls);
        const auto validator = valtest::makeValidator(true, {&trust}, {}, {&crls});
        auto chain = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
        for (const auto& n : c.certificates) {
            auto cert = std::make_unique<x509_certificate>();
            EXPECT_EQ(valtest::decode(*cert, caseCertificate(TRV_PKITS_SHA1_DIR, n)), 0) << n;
            chain->push_back(cert.release());
        }
        EXPECT_EQ(validator->validateCertificateChain(*chain), expected) << c.number;
        ++run;
        if (expected != 0 || !c.valid || throughSelfIssuedCA(c.certificates))
            continue;
        const std::vector<std::string> cas(c.certificates.begin() + 1, c.certificates.end() - 1);
        valtest::MemorySource sources = pkitsSource(cas, {});
        const auto builder = valtest::makeValidator(true, {&trust}, {&sources}, {&crls});
        const TRVVALChainResult built = builder->buildCertificateChain(*(*chain)[chain->size() - 1], nullptr);
        EXPECT_EQ(built.code, 0) << c.number << " built";
        delete built.chain;
    }
    // 204 cases at the default inputs, less 4.14.11 to 4.14.35.  Not run
    // either: 4.15 (delta CRLs) and the cases PKITS gives only with an
    // initial policy set or explicit policy (4.8.1, 4.8.13, 4.8.14, 4.8.18,
    // 4.8.20, 4.10.1, 4.10.3, 4.10.5, 4.10.6, 4.10.12): there is no such
    // input here.
    EXPECT_EQ(run, 179);
}

#else

TEST(Pkits, Sha1EditionThroughValidateChain)
{
    GTEST_SKIP() << "no PKITS data (TRV_PKITS_DIR)";
}

#endif
