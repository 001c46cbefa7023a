/*
 * Runs a slapd child process for a test and builds LDIF text for its database. The constructor
 * writes the configuration, loads the entries offline and then starts the server; the order
 * matters because the later steps read files the earlier ones leave in the scratch directory. Both
 * programs go through spawn and waitFor and share one log. pid_ stays -1 until the server has
 * accepted a connection, so a failed step shows as running() being false.
 */
#include "slapdserver.h"

#include "loopback.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace trvtest {

namespace {

const char kSlapd[] = "/usr/sbin/slapd";
const char kSlapadd[] = "/usr/sbin/slapadd";
const char kSchemaDir[] = "/etc/ldap/schema";
const char kModuleDir[] = "/usr/lib/ldap";

// Starts the program with its output appended to the log; the child ends
// with the test process, so a crashed test leaves no server behind.
pid_t spawn(const std::vector<std::string>& args, const std::string& log)
{
    // Built before fork, because the child of a threaded process should make just
    // async-signal-safe calls and allocating memory is not one. The pointers refer to the strings
    // in args.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and the buffered output copied from the test process. waitFor
    // reports the 127, which start() takes as a server that ended.
    _exit(127);
}

// The exit status, or -1; with a deadline, -2 when the child still runs.
int waitFor(pid_t pid, bool block)
{
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // With WNOHANG, waitpid gives 0 while the child runs. A child ended by a signal falls through
    // to -1 below.
    if (r == 0)
        return -2;
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Cuts three bytes, taken as a 24-bit number, into four 6-bit indexes and pads a shorter rest with
// '='. For the single byte 0x4D, v is 0x4D0000, the indexes are 19 and 16, and the result is
// "TQ==". The casts keep bytes from 0x80 up from being sign-extended.
std::string base64(const std::string& bytes)
{
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kBase64[v >> 18], kBase64[v >> 12 & 63], kBase64[v >> 6 & 63], kBase64[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kBase64[v >> 18], kBase64[v >> 12 & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kBase64[v >> 18], kBase64[v >> 12 & 63], kBase64[v >> 6 & 63], '='};
    }
    return out;
}

// RFC 2849 SAFE-STRING: ASCII without NUL, LF and CR, not starting with a
// space, ':' or '<', and not ending with a space.
bool ldifSafe(const std::string& value)
{
    if (!value.empty() && (value[0] == ' ' || value[0] == ':' || value[0] == '<' || value.back() == ' '))
        return false;
    for (unsigned char c : value)
        if (c == 0 || c == '\n' || c == '\r' || c >= 0x80)
            return false;
    return true;
}

}  // namespace

SlapdServer::SlapdServer(const SlapdConfig& config, const std::string& ldif) : config_(config)
{
    if (dir_.path().empty() || !writeConfig() || !load(ldif))
        return;
    // The port may be taken between choosing and listening: choose again.
    for (int attempt = 0; attempt < 5 && !start(); ++attempt) {
    }
}

SlapdServer::~SlapdServer()
{
    // The destructor's body runs before dir_ is destroyed, so the server has ended when its
    // directory is removed.
    stop();
}

bool SlapdServer::writeConfig() const
{
    std::ofstream conf(dir_.file("slapd.conf"));
    for (const char* schema : {"core", "cosine", "inetorgperson"})
        conf << "include " << kSchemaDir << "/" << schema << ".schema\n";
    conf << "modulepath " << kModuleDir << "\nmoduleload back_mdb\n"
         << "pidfile " << dir_.file("slapd.pid") << "\nargsfile " << dir_.file("slapd.args") << "\n";
    if (config_.allowBindV2)
        conf << "allow bind_v2\n";
    // These must come before the "database" line: slapd applies what follows that line to the
    // database, not globally.
    for (const std::string& line : config_.globalLines)
        conf << line << "\n";
    conf << "database mdb\nsuffix \"" << config_.suffix << "\"\nrootdn \"" << rootDN() << "\"\nrootpw "
         << rootPassword() << "\ndirectory " << dir_.file("db") << "\nmaxsize 10485760\n";
    // Closing first flushes the buffer, so that good() also covers a failed last write.
    conf.close();
    return conf.good() && mkdir(dir_.file("db").c_str(), 0700) == 0;
}

bool SlapdServer::load(const std::string& ldif)
{
    // The temporary stream closes at the end of this statement, so slapadd finds the file
    // complete.
    std::ofstream(dir_.file("data.ldif")) << ldif;
    const pid_t pid =
        spawn({kSlapadd, "-f", dir_.file("slapd.conf"), "-l", dir_.file("data.ldif")}, dir_.file("slapd.log"));
    return pid > 0 && waitFor(pid, true) == 0;
}

bool SlapdServer::start()
{
    port_ = freeLoopbackPort();
    // With -d, even at level 0, slapd does not detach, so pid is the server itself and can be
    // polled and signalled.
    const pid_t pid = spawn({kSlapd, "-d", "0", "-f", dir_.file("slapd.conf"), "-h", uri() + "/"},
                            dir_.file("slapd.log"));
    if (pid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked before the connection test: if the child has already failed on a taken port,
        // whoever holds that port could answer in its place.
        if (waitFor(pid, false) != -2)
            return false;  // it ended: the port was taken, or the setup is wrong
        if (acceptsConnections(port_)) {
            pid_ = pid;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie stays and the next attempt does not share the
    // database with it.
    waitFor(pid, true);
    return false;
}

void SlapdServer::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitFor(pid_, false) == -2) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitFor(pid_, true);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child has been reaped and its number may be reused; -1 makes a second stop(), such as
    // the destructor's, do nothing.
    pid_ = -1;
}

std::string SlapdServer::log() const
{
    std::ifstream in(dir_.file("slapd.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

LdifEntry::LdifEntry(const std::string& dn)
{
    // An LDIF record starts with its dn, so the constructor puts it in before the attributes.
    line("dn", dn);
}

LdifEntry& LdifEntry::line(const std::string& attribute, const std::string& value)
{
    if (ldifSafe(value))
        lines_.emplace_back(attribute + ": ", value);
    else
        lines_.emplace_back(attribute + ":: ", base64(value));
    return *this;
}

LdifEntry& LdifEntry::text(const std::string& attribute, const std::string& value)
{
    return line(attribute, value);
}

LdifEntry& LdifEntry::binary(const std::string& attribute, const std::vector<unsigned char>& value)
{
    lines_.emplace_back(attribute + ":: ", base64(std::string(value.begin(), value.end())));
    return *this;
}

std::string LdifEntry::str() const
{
    std::string out;
    for (const auto& l : lines_)
        out += l.first + l.second + "\n";
    // The empty line ends the record, so the results of several str() calls can be joined into one
    // LDIF.
    return out + "\n";
}

}  // namespace trvtest
