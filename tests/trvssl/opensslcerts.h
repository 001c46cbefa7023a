// Certificates written and read by the openssl command, so that what the
// library makes of a certificate is checked against what someone else
// wrote and shows:
//
//   ssltest::OpenSSLCerts certs;
//   Bytes der = certs.make("/C=US/CN=Jo", "0x80AB");        // self-signed
//   Bytes leaf = certs.make("/CN=leaf", "7", "default", "/O=Acme CA");
//   certs.show(der, "subject")   // as openssl x509 -nameopt RFC2253 shows it
//
// The string mask is the req configuration's string_mask: "default" writes
// PrintableString where the characters allow it, "utf8only" UTF8String
// (countries stay PrintableString).  One RSA key signs everything.
#ifndef TESTS_TRVSSL_OPENSSLCERTS_H
#define TESTS_TRVSSL_OPENSSLCERTS_H

#include "commandrunner.h"
#include "scratchdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ssltest {

class OpenSSLCerts {
public:
    OpenSSLCerts()
    {
        run(openssl({"genrsa", "-out", key(), "1024"}));
        for (const char* mask : {"default", "utf8only"}) {
            std::ofstream(m_dir.file(std::string(mask) + ".cnf"))
                << "[req]\ndistinguished_name=dn\nstring_mask=" << mask << "\n[dn]\n";
        }
    }

    // A DER certificate of the subject (-subj form, "/" for an empty one)
    // with the serial (-set_serial form), issued by a self-signed CA of the
    // issuer name, or self-signed when the issuer is empty.
    Bytes make(const std::string& subject, const std::string& serial, const std::string& mask = "default",
               const std::string& issuer = "")
    {
        std::vector<std::string> args = {"req", "-x509", "-new", "-key", key(), "-subj", subject, "-set_serial",
                                         serial, "-days", "2", "-utf8", "-config", m_dir.file(mask + ".cnf"),
                                         "-outform", "DER"};
        if (!issuer.empty())
            args.insert(args.end(), {"-CA", authority(issuer), "-CAkey", key()});
        return run(openssl(args));
    }

    // The PEM file of the self-signed CA of that name.
    std::string authority(const std::string& name)
    {
        auto found = m_authorities.find(name);
        if (found != m_authorities.end())
            return found->second;
        const std::string path = m_dir.file("ca" + std::to_string(m_authorities.size()) + ".pem");
        run(openssl({"req", "-x509", "-new", "-key", key(), "-subj", name, "-set_serial", "1", "-days", "2",
                     "-utf8", "-config", m_dir.file("default.cnf"), "-out", path}));
        return m_authorities[name] = path;
    }

    // One line of openssl x509 -noout -<what> -nameopt RFC2253 without its
    // "<what>=" prefix: "subject", "issuer" or "serial".
    std::string show(const Bytes& der, const std::string& what)
    {
        const Bytes out = run(openssl({"x509", "-inform", "DER", "-noout", "-" + what, "-nameopt", "RFC2253"}), der);
        std::string line(out.begin(), out.end());
        const std::string prefix = what + "=";
        EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        line.erase(0, prefix.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line;
    }

    // The first value of each attribute type of the subject or issuer as
    // openssl x509 -nameopt sep_multiline,utf8,sname shows it: the short
    // type name to the value in UTF-8, unescaped.
    std::map<std::string, std::string> parts(const Bytes& der, const std::string& what)
    {
        const Bytes out =
            run(openssl({"x509", "-inform", "DER", "-noout", "-" + what, "-nameopt", "sep_multiline,utf8,sname"}), der);
        std::map<std::string, std::string> found;
        std::istringstream lines(std::string(out.begin(), out.end()));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t start = line.find_first_not_of(' ');
            const std::size_t equals = line.find('=');
            if (start != 0 && start != std::string::npos && equals != std::string::npos)
                found.emplace(line.substr(start, equals - start), line.substr(equals + 1));
        }
        return found;
    }

    // openssl base64 -A: one line, no line feeds.
    std::string base64(const Bytes& data)
    {
        const Bytes out = run(openssl({"base64", "-A"}), data);
        return std::string(out.begin(), out.end());
    }

    const trvtest::ScratchDir& dir() const { return m_dir; }

private:
    std::string key() const { return m_dir.file("key.pem"); }

    static Bytes run(const std::vector<std::string>& argv, const Bytes& input = {})
    {
        const CommandResult result = runCommand(argv, input);
        EXPECT_EQ(result.status, 0) << "openssl " << argv[1];
        return result.out;
    }

    trvtest::ScratchDir m_dir;
    std::map<std::string, std::string> m_authorities;
};

}  // namespace ssltest

#endif
