// A real slapd for the tests: a slapd.conf in a scratch directory (core,
// cosine and inetorgperson schemas, one back_mdb database), the test's LDIF
// loaded with slapadd, and slapd listening on 127.0.0.1 on a free port
// chosen at run time.  The server is stopped by its process id when the
// object goes (or by stop()); a system slapd, if one runs, is never touched.
//
//   trvtest::SlapdServer server(trvtest::SlapdConfig(), ldif);
//   ASSERT_TRUE(server.running()) << server.log();
//   ... connect to 127.0.0.1:server.port(), bind as server.rootDN() ...
//
// The database's root is the suffix; the LDIF holds every entry, the
// suffix's own first.  LdifEntry writes entries with binary values (such as
// "cACertificate;binary" with a certificate's DER).
#ifndef TRVTEST_SLAPDSERVER_H
#define TRVTEST_SLAPDSERVER_H

#include "scratchdir.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trvtest {

struct SlapdConfig {
    std::string suffix = "c=US";
    // LDAPv2 binds are refused ("historical protocol version requested")
    // unless allowed.
    bool allowBindV2 = true;
    // Further lines of the global section, such as "disallow bind_anon".
    std::vector<std::string> globalLines;
};

class SlapdServer {
public:
    SlapdServer(const SlapdConfig& config, const std::string& ldif);
    ~SlapdServer();
    SlapdServer(const SlapdServer&) = delete;
    SlapdServer& operator=(const SlapdServer&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string uri() const { return "ldap://127.0.0.1:" + std::to_string(port_); }
    // The database's root user (simple bind) and its password.
    std::string rootDN() const { return "cn=admin," + config_.suffix; }
    static const char* rootPassword() { return "secret"; }
    // What slapadd and slapd wrote, for a failing test's message.
    std::string log() const;
    // Ends the server (SIGTERM, then SIGKILL) and waits for it.
    void stop();

private:
    bool writeConfig() const;
    bool load(const std::string& ldif);
    bool start();

    ScratchDir dir_;
    SlapdConfig config_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class LdifEntry {
public:
    explicit LdifEntry(const std::string& dn);
    // Written as it stands when LDIF allows it, else in Base64 (RFC 2849).
    LdifEntry& text(const std::string& attribute, const std::string& value);
    LdifEntry& binary(const std::string& attribute, const std::vector<unsigned char>& value);
    // The entry and the empty line that ends it.
    std::string str() const;

private:
    LdifEntry& line(const std::string& attribute, const std::string& value);
    std::vector<std::pair<std::string, std::string> > lines_;
};

}  // namespace trvtest

#endif
