// CertificateFile: the bytes of a certificate or PKCS #7 file a native is
// given, decoded from Base64 armour or read as they are.
#ifndef CERTIFICATEFILE_H
#define CERTIFICATEFILE_H

#include <vector>

class CertificateFile {
public:
    CertificateFile(const char* fileName, bool base64);
    CertificateFile(const CertificateFile&) = delete;
    CertificateFile& operator=(const CertificateFile&) = delete;

    // 0, or the key-management code of the failed read: the decoder's, or
    // TRVKM_ERR_FILE_OPEN_TO_READ for a raw file that does not open.
    int code() const { return m_code; }
    const unsigned char* bytes() const { return m_bytes.data(); }
    unsigned int length() const { return static_cast<unsigned int>(m_bytes.size()); }

private:
    void readArmoured(const char* fileName);
    void readRaw(const char* fileName);

    std::vector<unsigned char> m_bytes;
    int m_code;
};

#endif
