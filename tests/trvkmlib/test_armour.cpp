// Base64 and armoured files, checked against RFC 4648's vectors and the
// openssl command (base64, req -verify, x509), with requests, certificates
// and a PEM MIC-ONLY message made by openssl.
#include "kmtest.h"
#include "childprocess.h"
#include "commandrunner.h"
#include "scratchdir.h"
#include "trvkmarmour.h"
#include "x509_certificate.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace kmtest;

namespace {

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The result of a call that hands out a TRVKM_ block, as bytes.
struct Output {
    int result = -1;
    bool null = true;
    Bytes bytes;
};

// Buffer functions clear their outputs on failure; file readers may leave
// them as they were.
template <class Call>
Output collect(Call call, bool clears = true)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    unsigned int length = 99;
    Output output;
    output.result = call(&out, &length);
    output.null = out == nullptr;
    if (out != nullptr && output.result == 0)
        output.bytes.assign(out, out + length);
    if (out != nullptr && output.result == 0)
        TRVKM_Free(out);
    if (output.result != 0 && clears) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0u);
    }
    return output;
}

Output encode(const Bytes& in)
{
    return collect([&](unsigned char** out, unsigned int* length) {
        return TRVKM_Base64EncodeBufToBuf(in.data(), unsigned(in.size()), out, length);
    });
}

Output decode(const std::string& text)
{
    return collect([&](unsigned char** out, unsigned int* length) {
        return TRVKM_Base64DecodeBufToBuf(reinterpret_cast<const unsigned char*>(text.data()),
                                          unsigned(text.size()), out, length);
    });
}

Output decodeFile(const std::string& file)
{
    return collect([&](unsigned char** out, unsigned int* length) {
        return TRVKM_Base64DecodeFileToBuf(file.c_str(), out, length);
    }, false);
}

Output dearmorFile(const std::string& file)
{
    return collect([&](unsigned char** out, unsigned int* length) {
        return Base64DearmorFileToBuf(out, length, file.c_str());
    }, false);
}

std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

int writeArmour(const std::string& file, const Bytes& der, unsigned char type)
{
    const Output text = encode(der);
    EXPECT_EQ(text.result, 0);
    return TRVKM_Base64WriteEncodedBuf(text.bytes.data(), unsigned(text.bytes.size()), file.c_str(), type);
}

TEST(Base64, Rfc4648VectorsBothWays)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& vector : vectors) {
        SCOPED_TRACE(vector.first);
        EXPECT_EQ(encode(bytesOf(vector.first)).bytes, bytesOf(vector.second));
        EXPECT_EQ(decode(vector.second).bytes, bytesOf(vector.first));
    }
    const Output empty = encode({});
    EXPECT_EQ(empty.result, 0);
    EXPECT_TRUE(empty.null);
    EXPECT_EQ(TRVKM_Base64EncodeBufToBuf(nullptr, 0, nullptr, nullptr), TRVKM_ERR_NULL_PARAMETER);
}

TEST(Base64, OpensslDecodesWhatWeEncodeAndWeDecodeOpenssl)
{
    Bytes in(1000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(i * 7 + i / 256);
    const Output ours = encode(in);
    ASSERT_EQ(ours.bytes.size(), 4 * ((in.size() + 2) / 3));
    const CommandResult back = runCommand(openssl({"base64", "-d", "-A"}), ours.bytes);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.out, in);
    // openssl's 64-character lines with LF ends.
    const CommandResult theirs = runCommand(openssl({"base64"}), in);
    ASSERT_EQ(theirs.status, 0);
    EXPECT_EQ(decode(std::string(theirs.out.begin(), theirs.out.end())).bytes, in);
}

TEST(Base64, DecoderEdgeCases)
{
    struct Case {
        const char* name;
        std::string text;
        int result;
        const char* bytes;
    };
    const Case cases[] = {
        {"white space anywhere", " Zm\t9v\r\nYmFy \r\n ", 0, "foobar"},
        {"padded group then more", "Zg==Zm8=Zm9v", 0, "ffofoo"},
        {"padding group with valid d", "Zg=A", 0, "f"},
        {"white space only", " \r\n", 0, ""},
        {"group cut short", "Zm9vYg", TRVKM_ERR_BASE64_DECODING, nullptr},
        {"cut short after white space", "Zm9 \n", TRVKM_ERR_BASE64_DECODING, nullptr},
        {"symbol outside the alphabet", "Zm-v", TRVKM_ERR_BASE64_DECODING, nullptr},
        {"padding first", "=m9v", TRVKM_ERR_BASE64_DECODING, nullptr},
        {"padding second", "Z=9v", TRVKM_ERR_BASE64_DECODING, nullptr},
        {"NUL inside", std::string("Zm\0v", 4), TRVKM_ERR_BASE64_DECODING, nullptr},
        {"high byte", "Zm9\xc3", TRVKM_ERR_BASE64_DECODING, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output output = decode(c.text);
        EXPECT_EQ(output.result, c.result);
        if (c.bytes != nullptr) {
            EXPECT_EQ(output.bytes, bytesOf(c.bytes));
            EXPECT_EQ(output.null, c.bytes[0] == '\0');
        }
    }
}

TEST(Base64, PrefixComparisonIgnoresBlanksAndCase)
{
    struct Case {
        const char* line;
        const char* pattern;
        int n;
        int result;
    };
    const Case cases[] = {
        {"PROC-TYPE:4,mic-only rest", "Proc-Type: 4,MIC-ONLY", 21, 0},
        {"  Proc - Type", "Proc-Type", 9, 0},
        {"Proc", "Proc-Type", 9, -1},
        {"Proc-Type", "Proc", 9, 1},
        {"Prob", "Proc", 4, 'b' - 'c'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64Strncasecmp(c.line, c.pattern, c.n), c.result) << c.line;
    char line[] = "\t  -----END CERTIFICATE----- \t\r\n";
    ZapBlankAndNL(line);
    EXPECT_STREQ(line, "-----END CERTIFICATE-----");
    EXPECT_EQ(Base64MsgType("-----BEGIN X509 CERTIFICATE-----"), 4);
    EXPECT_EQ(Base64MsgType("-----begin certificate-----"), 0);
    EXPECT_EQ(Base64MsgType("-----BEGIN RSA PRIVATE KEY-----"), 6);
    EXPECT_EQ(Base64MatchFoot("-----END ANYTHING", 6), 1);
    EXPECT_EQ(Base64MatchFoot("-----END CERTIFICATE-----", 7), 0);
}

class ArmourFiles : public ::testing::Test {
protected:
    trvtest::ScratchDir dir;
};

TEST_F(ArmourFiles, WriterLinesHeadersAndTypes)
{
    const std::string text(100, 'A');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::string file = dir.file("out.txt");
    ASSERT_EQ(TRVKM_Base64WriteEncodedBuf(bytes, 100, file.c_str(), 3), 0);
    EXPECT_EQ(readText(file), "-----BEGIN NEW CERTIFICATE REQUEST-----\n" + text.substr(0, 64) + "\n" +
                                  text.substr(64) + "\n-----END NEW CERTIFICATE REQUEST-----\n");
    ASSERT_EQ(TRVKM_Base64WriteEncodedBuf(bytes, 100, file.c_str(), 9), 0);
    EXPECT_EQ(readText(file), text.substr(0, 64) + "\n" + text.substr(64) + "\n");
    EXPECT_EQ(TRVKM_Base64WriteEncodedBuf(bytes, 100, file.c_str(), 0), TRVKM_ERR_BASE64_INVALID_MSGTYPE);
    EXPECT_EQ(TRVKM_Base64WriteEncodedBuf(bytes, 0, file.c_str(), 2), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_Base64WriteEncodedBuf(bytes, 100, dir.file("no/such/dir").c_str(), 2),
              TRVKM_ERR_FILE_OPEN_TO_WRITE);
    // Nothing but the target is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(ArmourFiles, OpensslReadsOurRequestsAndCertificates)
{
    const std::string request = dir.file("req.txt");
    ASSERT_EQ(writeArmour(request, data("req.der"), 3), 0);
    // openssl knows "NEW CERTIFICATE REQUEST" as a request label.
    EXPECT_EQ(runCommand(openssl({"req", "-in", request, "-verify", "-noout"})).status, 0);
    for (unsigned char type : {2, 4}) {
        const std::string file = dir.file("cert" + std::to_string(type));
        ASSERT_EQ(writeArmour(file, data("cert.der"), type), 0);
        const CommandResult der = runCommand(openssl({"x509", "-in", file, "-outform", "DER"}));
        ASSERT_EQ(der.status, 0) << int(type);
        EXPECT_EQ(der.out, data("cert.der"));
        EXPECT_EQ(decodeFile(file).bytes, data("cert.der"));
    }
}

TEST_F(ArmourFiles, CertificateAndBufferWriters)
{
    x509_certificate certificate;
    kmtest::decode(data("cert.der"), certificate);
    const std::string file = dir.file("cert.pem");
    ASSERT_EQ(KMCMS_WriteCertToBase64ArmorFile(file.c_str(), certificate), 0);
    const CommandResult der = runCommand(openssl({"x509", "-in", file, "-outform", "DER"}));
    ASSERT_EQ(der.status, 0);
    EXPECT_EQ(der.out, data("cert.der"));
    const Bytes bytes = data("req.der");
    ASSERT_EQ(KMCMS_WriteBufferToFile(file.c_str(), TRVBuffer(unsigned(bytes.size()), bytes.data())), 0);
    EXPECT_EQ(fixture::readBytes(file), bytes);
}

TEST_F(ArmourFiles, ReadersOfOpensslFilesAndPemMicOnly)
{
    // openssl's "CERTIFICATE REQUEST" is some other header (type 6).
    EXPECT_EQ(decodeFile(fixture::path("trvkmlib/req.pem")).bytes, data("req.der"));
    // Mixed-case fields with blanks, CR LF ends, a text line before.
    EXPECT_EQ(decodeFile(fixture::path("trvkmlib/mic.pem")).bytes, data("cert.der"));
    const Output armourOnly = dearmorFile(fixture::path("trvkmlib/mic.pem"));
    // The header fields are no Base64 text.
    EXPECT_EQ(armourOnly.result, TRVKM_ERR_BASE64_DECODING);
}

TEST_F(ArmourFiles, ReaderEdgeCases)
{
    const std::string pem = readText(fixture::path("trvkmlib/req.pem"));
    const std::string body = pem.substr(pem.find('\n') + 1, pem.find("-----END") - pem.find('\n') - 1);
    struct Case {
        const char* name;
        std::string text;
        int result;
        bool request;
    };
    const Case cases[] = {
        {"text before the header", "junk\n-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----\n",
         0, true},
        {"other header, any END", "-----BEGIN THING-----\n" + body + "-----END OTHER\n", 0, true},
        {"nothing between", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", 0, false},
        {"no footer", "-----BEGIN CERTIFICATE-----\n" + body, TRVKM_ERR_BASE64_INVALID_DATA, false},
        {"wrong footer", "-----BEGIN CERTIFICATE-----\n" + body + "-----END X509 CERTIFICATE-----\n",
         TRVKM_ERR_BASE64_INVALID_DATA, false},
        {"lower-case header", "-----begin certificate-----\n" + body + "-----end certificate-----\n",
         TRVKM_ERR_BASE64_INVALID_DATA, false},
        {"bad body", "-----BEGIN CERTIFICATE-----\nZm9v!\n-----END CERTIFICATE-----\n",
         TRVKM_ERR_BASE64_DECODING, false},
    };
    const std::string file = dir.file("in.pem");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(file, c.text);
        const Output output = dearmorFile(file);
        EXPECT_EQ(output.result, c.result);
        if (c.request) {
            EXPECT_EQ(output.bytes, data("req.der"));
        } else if (c.result == 0) {
            EXPECT_TRUE(output.null);
        }
        // What the armour reader refuses goes on to the PEM MIC-ONLY reader.
        if (c.result != 0) {
            EXPECT_EQ(decodeFile(file).result, TRVKM_ERR_BASE64_INVALID_DATA);
        }
    }
    EXPECT_EQ(decodeFile(dir.file("missing")).result, TRVKM_ERR_FILE_OPEN_NOT_EXIST);
    EXPECT_EQ(TRVKM_Base64DecodeFileToBuf(nullptr, nullptr, nullptr), TRVKM_ERR_NULL_PARAMETER);
}

TEST_F(ArmourFiles, FullDiskGivesWriteErrorAndKeepsTheOldFile)
{
    const std::string file = dir.file("cert.pem");
    writeText(file, "old contents\n");
    const Bytes cert = data("cert.der");
    // A file-size limit makes every write past 100 bytes fail as on a full disk.
    const int result = trvtest::runInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int armour = writeArmour(file, cert, 2);
        const int buffer = KMCMS_WriteBufferToFile(file.c_str(), TRVBuffer(unsigned(cert.size()), cert.data()));
        return armour == TRVKM_ERR_FILE_WRITE && buffer == TRVKM_ERR_FILE_WRITE ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readText(file), "old contents\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
