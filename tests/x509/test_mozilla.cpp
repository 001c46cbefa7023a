// Every root of Debian's ca-certificates package decodes and writes back
// byte for byte; so do the GeneralNames of their alternative names and the
// texts of their user notices, except where the toolkit's types leave a
// syntax out.
#include "asn_sequence_of.h"
#include "displaytext.h"
#include "generalname.h"
#include "x509_certificate.h"
#include "x509test.h"

#include <dirent.h>

#include <algorithm>
#include <set>

namespace {

using namespace x509test;

const char kCorpus[] = "/usr/share/ca-certificates/mozilla";

// Certificates whose extension contents the types cannot decode, and why.
const std::map<std::string, std::string> kExcluded = {
    {"ACCVRAIZ1.crt", "user notice explicitText is a BMPString (DisplayText: Printable/Visible only)"},
    {"Autoridad_de_Certificacion_Firmaprofesional_CIF_A62634068.crt",
     "user notice explicitText is a BMPString (DisplayText: Printable/Visible only)"},
    {"Autoridad_de_Certificacion_Firmaprofesional_CIF_A62634068_2.crt",
     "user notice explicitText is a BMPString (DisplayText: Printable/Visible only)"},
};

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(kCorpus)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".crt") == 0)
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The explicitText of each user notice of a certificate-policies value, as
// a raw DER element.
std::vector<Bytes> userNoticeTexts(const Bytes& policies)
{
    // UserNotice ::= SEQUENCE { noticeRef SEQUENCE OPTIONAL, explicitText
    // OPTIONAL }: the element that is not a SEQUENCE is the text.
    struct Notice : asn_sequence {
        asn_any first, second;
        explicit Notice(security_t s = ASN_ORDINARY) : asn_sequence(s)
        {
            first.set_optional(1);
            second.set_optional(1);
            asn_register_members(*this, first, second);
        }
    };
    std::vector<Bytes> texts;
    for (const Bytes& notice : userNotices(policies)) {
        Notice n;
        EXPECT_EQ(decode(n, notice), 0);
        for (const asn_any* a : {&n.first, &n.second})
            if (a->is_present() && a->get_tag() != 16)
                texts.push_back(encode(*a));
    }
    return texts;
}

// Empty when everything decoded; otherwise what failed.
std::string checkExtensions(const TBSCertificate& tbs)
{
    std::string failures;
    const x509_Extensions& list = tbs.extensions.value();
    for (int i = 0; i < list.get_child_count(); ++i) {
        auto* e = static_cast<const x509_Extension*>(list.get_child(i));
        std::string oid = dotted(e->extnID);
        Bytes value = extensionValue(*e);
        if (oid == "2.5.29.17" || oid == "2.5.29.18") {
            asn_sequence_of<GeneralName> names;
            if (decode(names, value) != 0 || encode(names) != value)
                failures += " GeneralNames of " + oid;
        } else if (oid == "2.5.29.32") {
            for (const Bytes& text : userNoticeTexts(value)) {
                DisplayText t;
                if (decode(t, text) != 0 || encode(t) != text)
                    failures += " DisplayText " + fixture::toHex(Bytes(text.begin(), text.begin() + 1));
            }
        }
    }
    return failures;
}

TEST(MozillaRoots, EveryCertificateWritesBackTheSameBytes)
{
    std::vector<std::string> files = corpusFiles();
    ASSERT_GT(files.size(), 100u) << "ca-certificates is not installed";
    std::set<std::string> failedExtensions;
    for (const std::string& file : files) {
        auto pem = fixture::readPem(std::string(kCorpus) + "/" + file, "CERTIFICATE");
        ASSERT_EQ(pem.size(), 1u) << file;
        auto cert = decodeWhole<x509_certificate>(pem[0], file);
        ASSERT_NE(cert, nullptr) << file;
        EXPECT_EQ(encode(*cert), pem[0]) << file;
        std::string failures = checkExtensions(cert->tbsCertificate);
        if (!failures.empty()) {
            failedExtensions.insert(file);
            EXPECT_TRUE(kExcluded.count(file)) << file << ":" << failures;
        }
    }
    for (const auto& excluded : kExcluded)
        EXPECT_TRUE(failedExtensions.count(excluded.first))
            << excluded.first << " is listed as excluded but decodes";
}

}  // namespace
