/*
 * Builds SoftHSM2 tokens, keys and certificates by running command-line tools and passing data
 * between them as files in a scratch directory. The constructor points SOFTHSM2_CONF at a private
 * configuration, which the child processes inherit through the environment. initToken comes before
 * the calls that make or read objects, since tool() adds the label it stores to select the token.
 * Certificates are signed by openssl with a CA made on first use, and those meant for the token
 * are then written to it with pkcs11-tool. A failing tool is reported by mustRun as a test
 * failure, but the calling code goes on.
 */
#include "softhsm2token.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace trvtest {

const char* const SoftHSM2::kModule = "/usr/lib/softhsm/libsofthsm2.so";
const char* const SoftHSM2::kUserPin = "user-pin-qz";
const char* const SoftHSM2::kSoPin = "0000";

namespace {

// Gives an empty vector when the file cannot be opened, so a tool that wrote nothing leads to
// empty bytes rather than an exception.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads two digits per byte: "0AFF" gives 0x0A and 0xFF. An odd last digit is dropped, and
// std::stoul throws on a pair that does not start with a hex number.
std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string trimmed(const std::string& text)
{
    const size_t end = text.find_last_not_of(" \r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The tool's output; a failing tool fails the test.
std::string mustRun(const std::vector<std::string>& argv)
{
    int status = 0;
    const std::string out = runTool(argv, status);
    if (status != 0) {
        std::string command;
        for (const std::string& a : argv)
            command += a + " ";
        // ADD_FAILURE is not fatal: the test is marked as failed, and the caller still gets
        // whatever output there was.
        ADD_FAILURE() << command << "exited with " << status;
    }
    return out;
}

}  // namespace

std::string runTool(const std::vector<std::string>& argv, int& status)
{
    // Stays -1 on the early return, on a failed spawn and when the program is ended by a signal.
    status = -1;
    int out[2];
    if (argv.empty() || pipe(out) != 0)
        return "";
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, the read end is closed, and
    // error output is dropped so that it cannot mix with the text callers parse.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the output. After a failed spawn this also makes the first read return 0.
    close(out[1]);
    std::string output;
    char chunk[4096];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang both.
    while ((n = read(out[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int wstatus = 0;
    // The test of spawned comes first because pid may still be -1, and waitpid(-1) would reap some
    // other child of the test.
    if (spawned == 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        status = WEXITSTATUS(wstatus);
    return output;
}

SoftHSM2::SoftHSM2()
{
    const std::string tokens = dir_.file("tokens");
    std::filesystem::create_directory(tokens);
    const std::string conf = dir_.file("softhsm2.conf");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the variable names it.
    std::ofstream(conf) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\n"
                        << "log.level = ERROR\nslots.removable = false\n";
    conf_.reset(new EnvSetting("SOFTHSM2_CONF", conf.c_str()));
}

std::string SoftHSM2::moduleTarget()
{
    // canonical throws when the path does not exist, so a test without the library installed gets
    // an exception here.
    return std::filesystem::canonical(kModule).string();
}

void SoftHSM2::initToken(const std::string& label)
{
    mustRun({"softhsm2-util", "--init-token", "--free", "--label", label, "--pin", kUserPin, "--so-pin", kSoPin});
    // From here on tool() passes this label; a second initToken redirects later calls to the new
    // token.
    token_ = label;
}

std::string SoftHSM2::tool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"pkcs11-tool", "--module", kModule};
    if (!token_.empty()) {
        argv.push_back("--token-label");
        argv.push_back(token_);
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return mustRun(argv);
}

// Lines of the form "Slot 0 (0x58f3e639): SoftHSM slot ID 0x58f3e639".
std::vector<unsigned long> SoftHSM2::listedSlots()
{
    std::istringstream listing(tool({"--list-slots"}));
    std::vector<unsigned long> slots;
    std::string line;
    while (std::getline(listing, line)) {
        const size_t open = line.find(" (0x");
        // For "Slot 0 (0x58f3e639): ..." open is 6, the text from index 10 starts with "58f3e639",
        // and std::stoul stops at the ")". Lines that do not begin with "Slot " are skipped.
        if (line.compare(0, 5, "Slot ") == 0 && open != std::string::npos)
            slots.push_back(std::stoul(line.substr(open + 4), nullptr, 16));
    }
    return slots;
}

// Lines of the form "Manufacturer     SoftHSM".
std::string SoftHSM2::shownInfo(const std::string& name)
{
    std::istringstream info(tool({"--show-info"}));
    std::string line;
    // The space added to the name keeps it from matching a longer name with the same start. For
    // "Manufacturer     SoftHSM" the search begins at 12 and finds the value at 17. With no
    // matching line the result is empty.
    while (std::getline(info, line))
        if (line.compare(0, name.size() + 1, name + " ") == 0)
            return trimmed(line.substr(line.find_first_not_of(' ', name.size())));
    return "";
}

std::string SoftHSM2::openssl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return mustRun(argv);
}

// Works out the id from the public key read back from the token, then sets it on both objects. The
// 1024-bit modulus is 256 hex digits, so 128 bytes are hashed and the id has 40 digits. The
// objects are found by label, so the label should be unique on the token; it also becomes part of
// file names and must not hold a slash.
std::string SoftHSM2::keyPair(const std::string& label)
{
    tool({"--login", "--pin", kUserPin, "--keypairgen", "--key-type", "rsa:1024", "--label", label});
    const std::string der = dir_.file(label + ".pub.der");
    tool({"--read-object", "--type", "pubkey", "--label", label, "-o", der});
    const std::string modulus = trimmed(openssl({"rsa", "-pubin", "-inform", "DER", "-in", der, "-modulus", "-noout"}));
    const std::string bytes = dir_.file(label + ".modulus");
    // openssl prints "Modulus=" and the digits. They are turned into bytes because the id is the
    // hash of the number itself, not of its hex text.
    writeFile(bytes, fromHex(modulus.substr(modulus.find('=') + 1)));
    const std::string digest = openssl({"dgst", "-sha1", "-r", bytes});
    // With -r the digest comes first, followed by a space and the file name.
    const std::string id = digest.substr(0, digest.find(' '));
    for (const char* type : {"privkey", "pubkey"})
        tool({"--login", "--pin", kUserPin, "--set-id", id, "--type", type, "--label", label});
    return id;
}

std::vector<unsigned char> SoftHSM2::publicKey(const std::string& label)
{
    const std::string der = dir_.file(label + ".spki.der");
    tool({"--read-object", "--type", "pubkey", "--label", label, "-o", der});
    return readFile(der);
}

std::string SoftHSM2::caFiles()
{
    const std::string key = dir_.file("ca.key");
    const std::string certificate = dir_.file("ca.pem");
    // The CA is made once per fixture, so its certificates share an issuer. -nodes leaves the key
    // unencrypted, as nobody is there to type a passphrase. The result is the common stem, to
    // which issueFor adds ".pem" and ".key".
    if (!std::filesystem::exists(certificate))
        openssl({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", key, "-out", certificate, "-subj",
                 "/CN=Test CA", "-days", "30"});
    return dir_.file("ca");
}

std::vector<unsigned char> SoftHSM2::issueFor(const std::vector<unsigned char>& publicKeyDer,
                                              const std::string& subject, const std::string& serial)
{
    const std::string ca = caFiles();
    // The counter gives each call its own file names, so an earlier certificate is not
    // overwritten.
    const std::string n = std::to_string(++files_);
    const std::string pub = dir_.file("cert" + n + ".pub.pem");
    const std::string der = dir_.file("cert" + n + ".der");
    writeFile(dir_.file("cert" + n + ".pub.der"), publicKeyDer);
    openssl({"pkey", "-pubin", "-inform", "DER", "-in", dir_.file("cert" + n + ".pub.der"), "-out", pub});
    // -force_pubkey puts the given key into the certificate while the CA key signs it, so the
    // private key can stay in the token.
    std::vector<std::string> arguments = {"x509", "-new", "-force_pubkey", pub, "-CA", ca + ".pem", "-CAkey",
                                          ca + ".key", "-subj", subject, "-days", "30", "-outform", "DER", "-out",
                                          der};
    if (!serial.empty()) {
        arguments.push_back("-set_serial");
        arguments.push_back(serial);
    }
    openssl(arguments);
    return readFile(der);
}

std::vector<unsigned char> SoftHSM2::certificate(const std::string& keyLabel, const std::string& idHex,
                                                 const std::string& subject)
{
    const std::vector<unsigned char> bytes = issueFor(publicKey(keyLabel), subject, "");
    writeCertificate(bytes, keyLabel, idHex);
    return bytes;
}

std::vector<unsigned char> SoftHSM2::issue(const std::string& idHex, const std::string& subject,
                                           const std::string& serial)
{
    // Looks the key up by id, unlike certificate(), which goes by label.
    const std::string der = dir_.file("issue" + std::to_string(++files_) + ".pub.der");
    tool({"--read-object", "--type", "pubkey", "--id", idHex, "-o", der});
    return issueFor(readFile(der), subject, serial);
}

std::vector<unsigned char> SoftHSM2::selfSigned(const std::string& label, const std::string& idHex,
                                                const std::string& subject)
{
    const std::string n = std::to_string(++files_);
    const std::string der = dir_.file("self" + n + ".der");
    // The new private key stays a file in the scratch directory; the token receives just the
    // certificate.
    openssl({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", dir_.file("self" + n + ".key"), "-outform",
             "DER", "-out", der, "-subj", subject, "-days", "30"});
    const std::vector<unsigned char> bytes = readFile(der);
    writeCertificate(bytes, label, idHex);
    return bytes;
}

void SoftHSM2::writeCertificate(const std::vector<unsigned char>& der, const std::string& label,
                                const std::string& idHex)
{
    const std::string file = dir_.file("object" + std::to_string(++files_) + ".der");
    writeFile(file, der);
    std::vector<std::string> arguments = {"--login", "--pin", kUserPin, "--write-object", file,
                                          "--type", "cert", "--label", label};
    if (!idHex.empty()) {
        arguments.push_back("--id");
        arguments.push_back(idHex);
    }
    tool(arguments);
}

}  // namespace trvtest
