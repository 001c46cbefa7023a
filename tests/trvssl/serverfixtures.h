// What the tests of the server share: a key database that holds the peer
// fixtures' server key (the default) and its authorities, and the example
// server started over it on a free loopback port.
#ifndef TESTS_TRVSSL_SERVERFIXTURES_H
#define TESTS_TRVSSL_SERVERFIXTURES_H

#include "peerfixtures.h"

#include <string>
#include <vector>

namespace ssltest {

struct ServerKeys {
    static ServerKeys& get()
    {
        static ServerKeys keys;
        return keys;
    }
    PeerIdentities& ids = PeerIdentities::get();
    std::string db = ids.file("server.kdb");

private:
    ServerKeys()
    {
        trvtest::KeyDbFixture fixture(db, ids.password);
        fixture.addTrustedCA("root", ids.ca.root.certificate);
        fixture.addTrustedCA("intermediate", ids.ca.intermediate.certificate);
        fixture.addKey("server", ids.server, false, true);
        fixture.close();
    }
};

// trvsock-server over the server database, SSL 3.0 and TLS 1.0 enabled,
// with the options given.
inline std::vector<std::string> exampleServer(std::vector<std::string> options)
{
    ServerKeys& keys = ServerKeys::get();
    std::vector<std::string> command = {TRVSOCK_SERVER, "-accept", "{port}", "-keydb", keys.db, "-pass",
                                        keys.ids.password, "-ssl3", "-tls1"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

}  // namespace ssltest

#endif
