// Armoured files: the writer, the armour and PEM MIC-ONLY readers, the
// DER writers and the TRVKM_Base64 entry points.  Readers take lines of at
// most 79 characters (a longer one arrives in pieces); CR LF ends a line
// as LF does.
#include "trvkmarmour.h"

#include "trvkmguard.h"
#include "trvkmoutputfile.h"

#include "trvasnutility.h"
#include "trvbuffer.h"
#include "x509_certificate.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The size counts the NUL that fgets adds. A 64-character body line with CR LF takes 67 bytes, so
// it arrives in one read.
const int kLineRead = 80;
const unsigned int kLineWidth = 64;

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// 58, 81 or 79 as the readers report them, else the open file.
int openForReading(const char* fileName, File& file)
{
    if (fileName == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (!TRVKM_IsFilePresent(fileName))
        return TRVKM_ERR_FILE_OPEN_NOT_EXIST;
    file.reset(std::fopen(fileName, "r"));
    return file ? 0 : TRVKM_ERR_FILE_OPEN_TO_READ;
}

// Taking the array by reference fixes its size at kLineRead. False means end of file or a read
// error alike; the readers treat both as a missing end of the message.
bool readLine(FILE* file, char (&line)[kLineRead])
{
    return std::fgets(line, kLineRead, file) != nullptr;
}

int decodeBody(const std::string& body, unsigned char** out, unsigned int* outLength)
{
    return Base64DearmorBufToBuf(out, outLength, reinterpret_cast<const unsigned char*>(body.data()),
                                 static_cast<unsigned int>(body.size()));
}

// The body between the first header line and its footer; 85 without both.
int readArmour(FILE* file, std::string& body)
{
    char line[kLineRead];
    // Doubles as the state: while it is TRVKM_BASE64_NONE the header is still being sought and
    // lines are skipped; afterwards it is the type the footer is matched against.
    int type = TRVKM_BASE64_NONE;
    while (readLine(file, line)) {
        // Trimmed before matching, and because the lines are joined without a separator: a body
        // line of 100 characters arrives as 79 and 21 and is whole again in body.
        ZapBlankAndNL(line);
        if (type == TRVKM_BASE64_NONE)
            type = Base64MsgType(line);
        else if (Base64MatchFoot(line, type))
            return 0;
        else
            body += line;
    }
    // The file ended first. What body holds by now is not decoded, since dearmorFile returns on
    // any non-zero result.
    return TRVKM_ERR_BASE64_INVALID_DATA;
}

bool beginsWith(const char* line, const char* literal)
{
    // Compares only as many characters as the literal has, so whatever follows on the line, its
    // line end included, does not matter.
    return Base64Strncasecmp(line, literal, int(std::strlen(literal))) == 0;
}

// The originator certificate's text of a PEM MIC-ONLY message.
int readPemMic(FILE* file, std::string& body)
{
    // Expected in this order directly after the header line; an additional or blank line between
    // them gives 85.
    static const char* const kFields[] = {"Proc-Type: 4,MIC-ONLY", "Content-Domain: RFC822",
                                          "Originator-Certificate:"};
    char line[kLineRead];
    bool header = false;
    // header is tested before the read: once the header is found no further line is taken, or the
    // Proc-Type line would be lost to the loop below.
    while (!header && readLine(file, line)) {
        ZapBlankAndNL(line);
        header = Base64MsgType(line) == TRVKM_BASE64_PEM;
    }
    if (!header)
        return TRVKM_ERR_BASE64_INVALID_DATA;
    for (const char* field : kFields)
        if (!readLine(file, line) || !beginsWith(line, field))
            return TRVKM_ERR_BASE64_INVALID_DATA;
    // The text starts on the line after Originator-Certificate; anything behind that field's colon
    // is not kept.
    while (readLine(file, line)) {
        ZapBlankAndNL(line);
        // The first MIC-Info line ends the certificate's text; whatever follows it is left unread.
        if (beginsWith(line, "MIC-Info: RSA-MD2,RSA,") || beginsWith(line, "MIC-Info: RSA-MD5,RSA,"))
            return 0;
        body += line;
    }
    return TRVKM_ERR_BASE64_INVALID_DATA;
}

// The frame shared by both file readers. reader takes the open file and a string to fill, and
// returns 0 or a code; only after 0 is the string decoded into the caller's buffer.
template <class Reader>
int dearmorFile(unsigned char** out, unsigned int* outLength, const char* fileName, Reader reader)
{
    if (out == nullptr || outLength == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    File file;
    if (int failure = openForReading(fileName, file))
        return failure;
    try {
        std::string body;
        if (int failure = reader(file.get(), body))
            return failure;
        // The body is complete in memory, so the file is closed before decoding.
        file.reset();
        return decodeBody(body, out, outLength);
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
}

int writeArmour(KMOutputFile& output, const unsigned char* text, unsigned int length, int type)
{
    KMCMS_WriteArmourLines(output, text, length, type);
    return output.commit();
}

}  // namespace

// Wraps text that is already base64 and commits nothing; that is left to the caller. A type
// without a header or footer gets the bare lines.
int KMCMS_WriteArmourLines(KMOutputFile& output, const unsigned char* text, unsigned int length, int type)
{
    const char* header = KMCMS_Base64Header(type);
    if (header != nullptr)
        output.writeLine(header, std::strlen(header));
    // Text of 150 characters gives lines of 64, 64 and 22. The rest is compared as length - at,
    // which cannot wrap because at is below length.
    for (unsigned int at = 0; at < length; at += kLineWidth) {
        const unsigned int part = length - at < kLineWidth ? length - at : kLineWidth;
        output.writeLine(reinterpret_cast<const char*>(text) + at, part);
    }
    const char* footer = KMCMS_Base64Footer(type);
    // After a failed write every later one fails too: the last tells.
    return footer != nullptr ? output.writeLine(footer, std::strlen(footer)) : output.write("", 0);
}

// Leaves the file open and uncommitted, so the caller can do its other work first and commit last.
int KMCMS_StageArmouredFile(KMOutputFile& output, const char* fileName, const unsigned char* der,
                            unsigned int length, int type)
{
    unsigned char* text = nullptr;
    unsigned int textLength = 0;
    // Encoding comes before opening, so input that cannot be encoded leaves the output untouched.
    int rc = Base64ArmorBufToBuf(&text, &textLength, der, length);
    if (rc != 0)
        return rc;
    std::unique_ptr<unsigned char, void (*)(void*)> owner(text, TRVKM_Free);
    rc = output.open(fileName);
    if (rc == 0)
        rc = KMCMS_WriteArmourLines(output, text, textLength, type);
    // Reached after a failed open as well; it must stay ahead of the return, where owner releases
    // the block.
    explicit_bzero(text, textLength);
    return rc;
}

int Base64ArmorFileToBuf(unsigned char** out, unsigned int* outLength, const char* fileName)
{
    if (out == nullptr || outLength == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (fileName == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    if (!TRVKM_IsFilePresent(fileName))
        return TRVKM_ERR_FILE_OPEN_NOT_EXIST;
    File file(std::fopen(fileName, "rb"));
    if (!file)
        return TRVKM_ERR_FILE_OPEN_TO_READ;
    try {
        std::string bytes;
        char block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
            bytes.append(block, got);
        // fread gives 0 both at the end and on an error; without this test a partly read file
        // would be encoded as if whole.
        if (std::ferror(file.get()))
            return TRVKM_ERR_FILE_OPEN_TO_READ;
        return Base64ArmorBufToBuf(out, outLength, reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<unsigned int>(bytes.size()));
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
}

int Base64WriteArmorBuf(const char* fileName, const unsigned char* text, unsigned int length, int type)
{
    if (text == nullptr || length == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    // KMCMS_WriteArmourLines would accept a type without a header; this entry point insists on a
    // real one.
    if (type == TRVKM_BASE64_NONE)
        return TRVKM_ERR_BASE64_INVALID_MSGTYPE;
    try {
        KMOutputFile output;
        if (int failure = output.open(fileName))
            return failure;
        return writeArmour(output, text, length, type);
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    }
}

int Base64DearmorFileToBuf(unsigned char** out, unsigned int* outLength, const char* fileName)
{
    return dearmorFile(out, outLength, fileName, readArmour);
}

int Base64DearmorPEMMICFileToBuf(unsigned char** out, unsigned int* outLength, const char* fileName)
{
    return dearmorFile(out, outLength, fileName, readPemMic);
}

int TRVKM_Base64EncodeBufToBuf(const unsigned char* data, unsigned int length, unsigned char** out,
                               unsigned int* outLength)
{
    return Base64ArmorBufToBuf(out, outLength, data, length);
}

int TRVKM_Base64DecodeBufToBuf(const unsigned char* data, unsigned int length, unsigned char** out,
                               unsigned int* outLength)
{
    return Base64DearmorBufToBuf(out, outLength, data, length);
}

int TRVKM_Base64WriteEncodedBuf(const unsigned char* data, unsigned int length, const char* fileName,
                                unsigned char type)
{
    return Base64WriteArmorBuf(fileName, data, length, type);
}

// The second attempt opens the file afresh and its code replaces the first one: an armoured
// certificate whose body fails to decode is reported as 85, because the second reader finds no PEM
// header.
int TRVKM_Base64DecodeFileToBuf(const char* fileName, unsigned char** out, unsigned int* outLength)
{
    if (Base64DearmorFileToBuf(out, outLength, fileName) == 0)
        return 0;
    return Base64DearmorPEMMICFileToBuf(out, outLength, fileName);
}

int KMCMS_WriteCertToBase64ArmorFile(const char* fileName, const x509_certificate& certificate)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_WriteCertToBase64ArmorFile()");
    return KMCMS_Guarded([&] {
        const TRVBuffer der = TRVASNUtility::getDEREncoding(certificate);
        unsigned char* text = nullptr;
        unsigned int length = 0;
        int result = TRVKM_Base64EncodeBufToBuf(der.getValue(), der.getLength(), &text, &length);
        if (result == 0) {
            // The text is wiped and freed whether or not the writing succeeded; result keeps the
            // writer's code.
            result = TRVKM_Base64WriteEncodedBuf(text, length, fileName, TRVKM_BASE64_CERTIFICATE);
            explicit_bzero(text, length);
            TRVKM_Free(text);
        }
        return result;
    });
}

int KMCMS_WriteBufferToFile(const char* fileName, const TRVBuffer& buffer)
{
    return KMCMS_Guarded([&] {
        // The cast gives this return the type int like the others, as the lambda's deduced return
        // type requires.
        if (fileName == nullptr)
            return int(TRVKM_ERR_NULL_PARAMETER);
        KMOutputFile output;
        if (int failure = output.open(fileName))
            return failure;
        // An empty buffer skips the write but still reaches commit.
        if (buffer.getLength() > 0)
            output.write(buffer.getValue(), buffer.getLength());
        return output.commit();
    });
}
