// Certificates from outside that are valid BER but not DER in their signed
// part (make-faithful.sh) write back the bytes they were read from, so their
// signatures still verify; a value set again is written in DER.
#include "childprocess.h"
#include "scratchdir.h"
#include "x509test.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

using namespace x509test;

// The exit status of openssl verify of the DER file against ca.pem.
int opensslVerify(const std::string& file)
{
    const std::string ca = fixture::path("x509/ca.pem");
    return trvtest::runInChild([&] {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execl(TRV_OPENSSL_COMMAND, "openssl", "verify", "-CAfile", ca.c_str(), file.c_str(),
              static_cast<char*>(nullptr));
        return 127;
    });
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

x509_Extension& onlyExtension(x509_certificate& cert)
{
    return *cert.tbsCertificate.extensions.value().get_element(0);
}

struct Case {
    const char* file;
    const char* kept;                                // in the input and written back
    std::function<int(x509_certificate&)> setAgain;  // the same value, set by a caller
    const char* der;                                 // what is written then
};

TEST(FaithfulCertificate, WritesBackTheBytesReadAndStillVerifies)
{
    const Case cases[] = {
        // version [0] { 0 }, the DEFAULT; set again, the TBS starts with the serial
        {"faithful-v1.der", "a003020100",
         [](x509_certificate& c) { return c.tbsCertificate.version.set_value(0); }, "308201c70202424230"},
        {"faithful-critfalse.der", "0603551d13010100",
         [](x509_certificate& c) { return onlyExtension(c).critical.set_value(0); }, "0603551d130402"},
        {"faithful-bertrue.der", "0603551d0f010101",
         [](x509_certificate& c) { return onlyExtension(c).critical.set_value(1); }, "0603551d0f0101ff"},
        {"faithful-subject.der", "330b040245780405616d706c65", nullptr, nullptr},
    };
    trvtest::ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = fixture::path(std::string("x509/") + c.file);
        ASSERT_EQ(opensslVerify(path), 0) << c.file << ": the input verifies";
        const Bytes input = fixture::readBytes(path);
        auto cert = decodeWhole<x509_certificate>(input, c.file);
        ASSERT_TRUE(cert);
        const Bytes written = encode(*cert);
        EXPECT_EQ(fixture::toHex(written), fixture::toHex(input)) << c.file;
        EXPECT_NE(fixture::toHex(written).find(c.kept), std::string::npos) << c.file;
        writeFile(dir.file(c.file), written);
        EXPECT_EQ(opensslVerify(dir.file(c.file)), 0) << c.file << ": what is written verifies";

        if (!c.setAgain)
            continue;
        ASSERT_EQ(c.setAgain(*cert), 0) << c.file;
        const std::string again = hexOf(cert->tbsCertificate);
        EXPECT_EQ(again.find(c.kept), std::string::npos) << c.file;
        EXPECT_NE(again.find(c.der), std::string::npos) << c.file << ": " << again.substr(0, 40);
    }
}

}  // namespace
