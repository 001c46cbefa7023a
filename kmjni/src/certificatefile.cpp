/*
 * Loads a whole file into memory during construction, through the Base64 decoder or in blocks of
 * 1024 bytes. A failure throws nothing but sets the code, which callers must test before they use
 * the bytes.
 */
#include "certificatefile.h"

#include "trvkmarmour.h"

#include <cstdio>
#include <memory>

CertificateFile::CertificateFile(const char* fileName, bool base64) : m_code(0)
{
    if (base64)
        readArmoured(fileName);
    else
        readRaw(fileName);
}

void CertificateFile::readArmoured(const char* fileName)
{
    unsigned char* decoded = nullptr;
    unsigned int length = 0;
    m_code = TRVKM_Base64DecodeFileToBuf(fileName, &decoded, &length);
    if (m_code == 0 && decoded != nullptr)
        m_bytes.assign(decoded, decoded + length);
    TRVKM_Free(decoded);
}

void CertificateFile::readRaw(const char* fileName)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(fileName != nullptr ? std::fopen(fileName, "rb") : nullptr, std::fclose);
    if (!file) {
        m_code = TRVKM_ERR_FILE_OPEN_TO_READ;
        return;
    }
    unsigned char block[1024];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;)
        m_bytes.insert(m_bytes.end(), block, block + n);
    // A read error can come after some blocks were stored, so a non-zero code does not mean that
    // m_bytes is empty.
    if (std::ferror(file.get()))
        m_code = TRVKM_ERR_FILE_OPEN_TO_READ;
}
