/*
 * SoftHSM2 tokens of a test's own: a private configuration (SOFTHSM2_CONF,
 * set for the length of the fixture) whose token directory lies in a
 * scratch directory, and tokens and objects made with the tools that come
 * with SoftHSM2 and OpenSC, so that what the toolkit reads was written by
 * someone else:
 *
 *   trvtest::SoftHSM2 hsm;
 *   hsm.initToken("alpha");                 // softhsm2-util --init-token --free
 *   std::string id = hsm.keyPair("key");    // pkcs11-tool --keypairgen, rsa:1024,
 *                                           // CKA_ID = SHA-1 of the modulus
 *   hsm.certificate("key", id, "/CN=key");  // issued by the fixture's CA
 *
 * User PIN "user-pin-qz", security officer PIN "0000".  The user PIN is
 * one no certificate, time or hex text holds, so that a test looking for it
 * in memory the library gave back cannot meet it by chance (a "1234" is in
 * every certificate made at 12:34).  Tools that fail fail the calling test.
 */
#ifndef TRVTEST_SOFTHSM2TOKEN_H
#define TRVTEST_SOFTHSM2TOKEN_H

#include "envsetting.h"
#include "scratchdir.h"

#include <memory>
#include <string>
#include <vector>

namespace trvtest {

// Runs the program (looked up on PATH) with its arguments, without a shell;
// its standard output, and its exit status (-1 when it did not run or end
// normally) in status.
std::string runTool(const std::vector<std::string>& argv, int& status);

class SoftHSM2 {
public:
    // The path Debian installs: a symlink to the library.
    static const char* const kModule;
    static const char* const kUserPin;
    static const char* const kSoPin;

    SoftHSM2();
    SoftHSM2(const SoftHSM2&) = delete;
    SoftHSM2& operator=(const SoftHSM2&) = delete;

    // The file the symlink names.
    static std::string moduleTarget();
    const ScratchDir& dir() const { return dir_; }

    // A new token in the free slot; the objects made from now on go to it.
    void initToken(const std::string& label);
    // An RSA key pair of 1024 bits under the label; both keys get the SHA-1
    // of the modulus as CKA_ID, which is returned in hex.
    std::string keyPair(const std::string& label);
    // The DER SubjectPublicKeyInfo of the public key of that label, as
    // pkcs11-tool reads it.
    std::vector<unsigned char> publicKey(const std::string& label);
    // A certificate for the public key of the key pair, issued by the
    // fixture's CA and written under the label with the id (hex; none when
    // empty).  Its DER is returned.
    std::vector<unsigned char> certificate(const std::string& keyLabel, const std::string& idHex,
                                           const std::string& subject);
    // A certificate issued by the fixture's CA for the token's public key of
    // the id (hex), with the serial number (decimal) when one is given; not
    // written to the token.
    std::vector<unsigned char> issue(const std::string& idHex, const std::string& subject,
                                     const std::string& serial = "");
    // A self-signed certificate of a key of its own, written under the label
    // with the id (none when empty).
    std::vector<unsigned char> selfSigned(const std::string& label, const std::string& idHex,
                                          const std::string& subject);
    // Any bytes as a certificate object.
    void writeCertificate(const std::vector<unsigned char>& der, const std::string& label,
                          const std::string& idHex);
    // The slot ids pkcs11-tool --list-slots shows, in its order.
    std::vector<unsigned long> listedSlots();
    // The value of a line of pkcs11-tool --show-info ("Manufacturer").
    std::string shownInfo(const std::string& name);
    // pkcs11-tool with the module, the last token initialised and these
    // arguments; its standard output.
    std::string tool(const std::vector<std::string>& arguments);

private:
    std::string caFiles();
    std::vector<unsigned char> issueFor(const std::vector<unsigned char>& publicKeyDer, const std::string& subject,
                                        const std::string& serial);
    std::string openssl(const std::vector<std::string>& arguments);

    ScratchDir dir_;
    std::unique_ptr<EnvSetting> conf_;
    std::string token_;
    int files_ = 0;
};

}  // namespace trvtest

#endif
