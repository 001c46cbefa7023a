// What the provider's tests share: the outcome of a call that may raise,
// a manager of a library, PINs, the token's slot, bytes and labels, and
// files for the outside tools.
#ifndef PKCS11TEST_H
#define PKCS11TEST_H

#include "asn_strings.h"
#include "pkcs11manager.h"
#include "slotmanager.h"
#include "softhsm2token.h"
#include "trvexception.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pkcs11test {

struct Raised {
    int code = 0;           // 0 when nothing was raised
    std::string message;
};

inline Raised raisedBy(const std::function<void()>& call)
{
    Raised r;
    try {
        call();
    } catch (const TRVException& e) {
        r.code = e.getError();
        r.message = e.getMessage().c_str();
    }
    return r;
}

inline std::unique_ptr<PKCS11Manager> connect(const std::string& library)
{
    TRVPKCS11ConnectInfo info;
    info.setDLLName(library.c_str());
    return std::unique_ptr<PKCS11Manager>(new PKCS11Manager(info));
}

inline TRVBuffer pin(const std::string& text)
{
    TRVBuffer value(static_cast<unsigned int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()));
    value.setSensitiveData();
    return value;
}

// The first slot of the library's list, where SoftHSM2 puts the token.
inline std::unique_ptr<SlotManager> tokenSlot(PKCS11Manager& manager, unsigned int sessionType = 0)
{
    std::vector<unsigned long> slots;
    manager.getSlotList(slots);
    return std::unique_ptr<SlotManager>(static_cast<SlotManager*>(manager.getSlotManager(slots.at(0), sessionType)));
}

typedef std::vector<unsigned char> Bytes;

inline Bytes bytesOf(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

inline TRVBuffer bufferOf(const Bytes& bytes)
{
    return TRVBuffer(static_cast<unsigned int>(bytes.size()), bytes.data());
}

inline Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string labelOf(const asn_UTF8String& label)
{
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    label.get_value(bytes, length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

inline void setText(asn_UTF8String& label, const std::string& text)
{
    label.set_value(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's exit status; its standard output in output when asked.
inline int run(const std::vector<std::string>& argv, std::string* output = nullptr)
{
    int status = -1;
    const std::string out = trvtest::runTool(argv, status);
    if (output != nullptr)
        *output = out;
    return status;
}

// A self-signed certificate from openssl, for a token that is no SoftHSM2.
inline Bytes selfSignedCertificate(const std::string& subject)
{
    trvtest::ScratchDir dir;
    run({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", dir.file("key.pem"), "-outform",
         "DER", "-out", dir.file("cert.der"), "-subj", subject});
    return readFile(dir.file("cert.der"));
}

}  // namespace pkcs11test

#endif
