// Run by test_freedkeys.cpp with the freescan hook preloaded: makes keys,
// requests and certificates in a key database in the folder given, and
// after each phase searches every block freed meanwhile (by the library,
// the C++ runtime or libcrypto) for the primes of the keys the phase used.
// Prints "<phase> <blocks found>" a line; exits 0 when every call worked.
#include "commandrunner.h"
#include "trvkm.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts the toolkit through one operation per phase and has the preloaded hook count the freed
// blocks that still hold a prime. A phase arms the hook, makes the call and reports; the report's
// scan also stops the holding and empties the hook for the next phase. Where the primes must first
// be read from the new key, the hook is paused before that, because the reading frees clear copies
// of its own. The CA's primes are read once and serve the later phases, which use the same key.
// Failed calls are counted and decide the exit status.
const char* const kPassword = "freed keys 1";

using Arm = void (*)();
using Scan = long (*)(const unsigned char* const*, const size_t*, size_t);

// The functions are looked up by name at run time because they live in the preloaded library.
// Without the preload the pointers are null, which main tests before using them. The casts are
// unchecked, so the two function types must be kept in step with freescan.c by hand.
struct Hook {
    Arm arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "trvtest_freescan_arm"));
    Arm pause = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "trvtest_freescan_pause"));
    Scan scan = reinterpret_cast<Scan>(dlsym(RTLD_DEFAULT, "trvtest_freescan_scan"));
};

int failures = 0;

// Reports and counts a failure but does not stop the run, so later phases still print their lines.
// The code is handed back for callers that must not go on without a result.
int check(const char* what, int rc)
{
    if (rc != 0) {
        std::fprintf(stderr, "%s: %d\n", what, rc);
        ++failures;
    }
    return rc;
}

// The hexadecimal block after "name:" in openssl's text of a key.
Bytes hexField(const std::string& text, const std::string& name)
{
    Bytes out;
    // The leading newline ties the name to the start of a line. The 3 added below covers that
    // newline, the colon and the newline after it, so reading starts at the first line of digits.
    const size_t at = text.find("\n" + name + ":\n");
    if (at == std::string::npos)
        return out;
    std::istringstream lines(text.substr(at + name.size() + 3));
    // The digits are indented by four spaces, so the first line without that indent is the next
    // field and ends the block.
    for (std::string line; std::getline(lines, line) && line.rfind("    ", 0) == 0;) {
        // Two neighbouring hexadecimal digits make a byte, and the extra step inside moves past
        // the second one. Spaces and colons never form a pair, so 00:c3: yields the bytes 00 and
        // c3.
        for (size_t at = 0; at + 1 < line.size(); ++at)
            if (std::isxdigit(static_cast<unsigned char>(line[at])) && std::isxdigit(static_cast<unsigned char>(line[at + 1]))) {
                out.push_back(static_cast<unsigned char>(std::stoi(line.substr(at, 2), nullptr, 16)));
                ++at;
            }
    }
    // openssl puts a zero byte before a number whose top bit is set. It is no part of the prime's
    // value, and a needle that began with it could miss the prime in memory.
    if (!out.empty() && out[0] == 0)
        out.erase(out.begin());
    return out;
}

// The primes p and q of an RSA PrivateKeyInfo as openssl reads them.
std::vector<Bytes> primes(const Bytes& pkcs8)
{
    const CommandResult text = runCommand({TRV_OPENSSL_COMMAND, "pkey", "-inform", "DER", "-noout", "-text"}, pkcs8);
    const std::string shown(text.out.begin(), text.out.end());
    std::vector<Bytes> found;
    if (text.status == 0)
        for (const char* name : {"prime1", "prime2"})
            found.push_back(hexField(shown, name));
    // A prime of a 1024-bit key has about 64 bytes, so fewer than 32 means the text was not
    // understood. The empty result makes the report print -2 instead of a count.
    if (found.size() != 2 || found[0].size() < 32 || found[1].size() < 32) {
        std::fprintf(stderr, "no primes in the key\n");
        ++failures;
        found.clear();
    }
    return found;
}

// Returns a copy of the clear key, made before the toolkit's item is freed. That copy is not wiped
// when it goes, so call this only while the hook is not armed.
Bytes clearKey(const TRVKM_EPKIItem* epki)
{
    TRVKM_PrivKeyInfoItem* key = nullptr;
    if (check("decrypt", TRVKM_GetPrivKeyInfoItemFromEPKIItem(epki, kPassword, &key)) != 0)
        return Bytes();
    const Bytes der(key->privKeyInfoBER, key->privKeyInfoBER + key->privKeyInfoBERLen);
    TRVKM_FreePrivKeyInfoItem(key);
    return der;
}

// The clear private key of a stored key or pending request.
template <class Item>
Bytes keyOf(TRVKM_DB_HANDLE db, const char* label, int (*get)(TRVKM_DB_HANDLE, const char*, Item**),
            void (*release)(Item*))
{
    Item* item = nullptr;
    if (check(label, get(db, label, &item)) != 0)
        return Bytes();
    // The wrapped key belongs to the item, so it has to be decrypted before the item is released.
    const Bytes der = clearKey(item->epkiItem);
    release(item);
    return der;
}

Bytes keyOf(TRVKM_DB_HANDLE db, const char* label)
{
    return keyOf(db, label, TRVKM_GetKeyItemByLabel, TRVKM_FreeKeyItem);
}

// Keeps only a reference to the hook, which must therefore outlive it. Arming does not drop blocks
// held earlier; only the scan in report does.
class Scanner {
public:
    explicit Scanner(const Hook& hook) : m_hook(hook) {}
    void arm() { m_hook.arm(); }
    void pause() { m_hook.pause(); }
    // Prints the phase and how many held blocks hold a prime.
    void report(const char* phase, const std::vector<Bytes>& secrets)
    {
        // These arrays hold addresses and lengths, not copies of the primes, so filling them while
        // the hook is armed frees no block with a secret in it.
        std::vector<const unsigned char*> needles;
        std::vector<size_t> lengths;
        for (const Bytes& secret : secrets) {
            needles.push_back(secret.data());
            lengths.push_back(secret.size());
        }
        const long found = m_hook.scan(needles.data(), lengths.data(), needles.size());
        // Without secrets the scan finds nothing, and a plain 0 would look like a pass, so -2 is
        // printed. The scan is still run, since it gives the held blocks back.
        std::printf("%s %ld\n", phase, secrets.empty() ? -2 : found);
        std::fflush(stdout);
    }

private:
    const Hook& m_hook;
};

// The list has one entry and comes from the toolkit's allocator, because TRVKM_FreeLabelList
// releases it.
TRVKM_LabelList* labels(const char* label)
{
    auto* list = static_cast<TRVKM_LabelList*>(TRVKM_Calloc(1, sizeof(TRVKM_LabelList)));
    list->keyLabel = TRVKM_Strdup(label);
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    const Hook hook;
    if (argc != 2 || hook.arm == nullptr || hook.pause == nullptr || hook.scan == nullptr) {
        std::fprintf(stderr, "usage: LD_PRELOAD=libtrvtestfreescan.so %s folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    Scanner scanner(hook);
    // The subject only points at these arrays, so they must last as long as it is used. The common
    // name is switched to the leaf's before the request.
    char cn[] = "Freed Keys CA", leafName[] = "Freed Keys Leaf", org[] = "TRV Tests", country[] = "US";
    TRVKM_DNItem subject = {};
    subject.commonName = cn;
    subject.organizationName = org;
    subject.countryName = country;
    TRVKM_DB_HANDLE db = 0;
    if (check("init", TRVKM_Init()) != 0 ||
        check("create", TRVKM_CreateNewKeyDb((dir + "/keys.kdb").c_str(), kPassword, 0, &db)) != 0)
        return 1;

    // The hook sees a block that does hold a secret.
    const std::vector<Bytes> marker = {Bytes(48, 0x5a)};
    scanner.arm();
    // Frees a buffer of 48 known bytes without wiping it. If this were not found, the zeros of the
    // later phases would prove nothing.
    delete new Bytes(marker[0]);
    scanner.report("control", marker);

    scanner.arm();
    check("self-signed", TRVKM_CreateSelfSignedCert(db, "ca", 1, 2, 1024, &subject, 30, nullptr, 0));
    // Blocks held so far stay for the scan, while the clear copies freed by the next line are left
    // out of it.
    scanner.pause();
    const std::vector<Bytes> ca = primes(keyOf(db, "ca"));
    scanner.report("self-signed", ca);

    unsigned char* request = nullptr;
    unsigned int requestLength = 0;
    subject.commonName = leafName;
    scanner.arm();
    check("request", TRVKM_CreateNewCertReq(db, "leaf", 1024, &subject, nullptr, &request, &requestLength));
    scanner.pause();
    scanner.report("request", primes(keyOf(db, "leaf", TRVKM_GetReqKeyItemByLabel, TRVKM_FreeReqKeyItem)));

    unsigned char* cert = nullptr;
    unsigned int certLength = 0;
    scanner.arm();
    check("issue", TRVKM_IssueCert(db, request, requestLength, "ca", 2, nullptr, 10, nullptr, 0, &cert, &certLength));
    // No pause is needed here, as the CA's primes are already known and the scan itself ends the
    // holding.
    scanner.report("issuing", ca);
    TRVKM_Free(request);
    TRVKM_Free(cert);

    unsigned char* again = nullptr;
    unsigned int againLength = 0;
    scanner.arm();
    check("re-create", TRVKM_ReCreateCertReq(db, "ca", nullptr, &again, &againLength));
    scanner.report("request re-creation", ca);
    TRVKM_Free(again);

    const std::string other = dir + "/other.kdb";
    TRVKM_LabelList* list = labels("ca");
    scanner.arm();
    check("export", TRVKM_ExportKeys(db, TRVKM_EXPORT_KEYDB, other.c_str(), kPassword, list));
    scanner.report("export", ca);

    TRVKM_DB_HANDLE second = 0;
    // The second database is created before arming, so only the import's own blocks are searched.
    // The import reads the file that the export wrote.
    check("second", TRVKM_CreateNewKeyDb((dir + "/second.kdb").c_str(), kPassword, 0, &second));
    scanner.arm();
    check("import", TRVKM_ImportKeys(second, other.c_str(), kPassword, list));
    scanner.report("import", ca);
    TRVKM_FreeLabelList(list);

    // Read before arming, for the same reason as above. The copy lives until main returns, so it
    // is never among the freed blocks.
    const Bytes caKey = keyOf(db, "ca");
    scanner.arm();
    TRVKM_KeyItem* item = nullptr;
    TRVKM_PrivKeyInfoItem* clear = nullptr;
    TRVKM_EPKIItem* wrapped = nullptr;
    if (check("item", TRVKM_GetKeyItemByLabel(db, "ca", &item)) == 0) {
        check("item key", TRVKM_GetPrivKeyInfoItemFromEPKIItem(item->epkiItem, kPassword, &clear));
        // Freed while the hook is armed on purpose: the block with the decrypted key must no
        // longer hold the primes when it goes.
        TRVKM_FreePrivKeyInfoItem(clear);
        TRVKM_FreeKeyItem(item);
    }
    check("wrap", TRVKM_GetEPKIItemFromPrivateKey(caKey.data(), unsigned(caKey.size()), kPassword, &wrapped));
    TRVKM_FreeEPKIItem(wrapped);
    scanner.report("key items", ca);

    TRVKM_CloseKeyDb(second);
    TRVKM_CloseKeyDb(db);
    return failures == 0 ? 0 : 1;
}
