# Sourced by every launcher in this folder.  A launcher is called as
#   <launcher> server|client <version> <suite> <port> <fixtures>
# version: ssl2, ssl3 or tls1; suite: the engine's code (two hex digits for
# SSL 3.0/TLS, one digit for an SSL 2.0 kind).  As server it runs in the
# foreground on 127.0.0.1:<port> until it is stopped and answers what it
# receives (its standard input is held open by the caller); as client it
# connects there, sends its standard input, writes what it receives to its
# standard output and ends the connection at the end of its input.  A cell
# the peer cannot do exits with 3.  Suite 00 (no encryption, no MAC) is
# only ever offered by a client, to be refused: a server launcher given 00
# offers its whole repertoire instead.  With TRV_PEER_CLIENT_AUTH set, the
# servers that can ask for a client certificate do, and their clients send
# the fixture's client identity.
set -euo pipefail
if [ $# -ne 5 ] || { [ "$1" != server ] && [ "$1" != client ]; }; then
  echo "usage: $(basename "$0") server|client ssl2|ssl3|tls1 <suite> <port> <fixtures>" >&2
  exit 2
fi
role=$1 version=$2 suite=$(printf '%s' "$3" | tr a-f A-F) port=$4 fixtures=$5
# The export suites run on the 1024-bit identity, so that a 40-bit suite
# needs its 512-bit ServerKeyExchange and a 56-bit one uses the key itself.
identity=server
case "$version:$suite" in ssl3:0[368] | tls1:0[368] | ssl3:6[24] | tls1:6[24]) identity=export ;; esac

cannot() {
  echo "$(basename "$0"): no $version $suite $role" >&2
  exit 3
}
