#!/usr/bin/env bash
# Makes the keys, certificates and peer stores of an interop run in the
# folder given as the first argument (created when missing):
#   ca.pem, ca-key.pem                the test CA (RSA 2048)
#   <id>.pem, <id>-key.pem            server identities signed by the CA:
#                                     "server" (RSA 2048) for every suite,
#                                     "export" (RSA 1024) for the export
#                                     suites, whose ServerKeyExchange then
#                                     carries a 512-bit key
#   client.pem, client-key.pem        a client identity (RSA 2048) for the
#                                     cells that authenticate the client
#   <id>.p12                          the same as PKCS #12 (password below)
#   nss/                              an NSS database: the CA trusted, the
#                                     identities under their own nicknames
#   java/                             the compiled JSSE peer and the
#                                     security properties that re-enable
#                                     SSL 3.0, RC4, DES, NULL and export
#   <id>.kdb, client.kdb              our own key databases (see below)
#   password                          the password of every store
# Certificates are signed with SHA-1: our validator and every peer accept
# it, and the peers' validators are opened up for it where they would not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make-fixtures.sh <folder>}
mkdir -p "$out"
cd "$out"
pw=interop
printf '%s\n' "$pw" > password
chmod 600 password

quiet() { "$@" > /dev/null 2>&1 || { echo "make-fixtures: failed: $*" >&2; "$@" >&2; exit 1; }; }

cat > ca.cnf <<'EOF'
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
authorityKeyIdentifier = keyid
EOF

quiet openssl req -x509 -newkey rsa:2048 -nodes -sha1 -days 30 -keyout ca-key.pem -out ca.pem \
  -subj '/O=TRV Interop/CN=TRV Interop CA' -config ca.cnf -extensions ca

serial=1
leaf() {  # leaf <id> <bits>
  quiet openssl req -newkey "rsa:$2" -nodes -keyout "$1-key.pem" -out "$1.csr" \
    -subj "/O=TRV Interop/OU=$1/CN=localhost" -config ca.cnf
  quiet openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca-key.pem -set_serial "$serial" -sha1 \
    -days 30 -extfile ca.cnf -extensions leaf -out "$1.pem"
  serial=$((serial + 1))
  quiet openssl pkcs12 -export -in "$1.pem" -inkey "$1-key.pem" -certfile ca.pem -name "$1" \
    -passout "pass:$pw" -out "$1.p12"
  rm -f "$1.csr"
}
leaf server 2048
leaf export 1024
leaf client 2048

# NSS: selfserv, tstclnt and strsclnt read this database; the CA is a
# trusted issuer of servers and clients.
rm -rf nss && mkdir nss
quiet certutil -N -d sql:nss --empty-password
quiet certutil -A -d sql:nss -n ca -t CT,C,C -i ca.pem
for id in server export client; do
  quiet pk12util -i "$id.p12" -d sql:nss -W "$pw" -K ""
done

# JSSE: the peer is compiled once per run; the security file empties the
# lists that keep SSL 3.0, TLS 1.0 and the old suites off (they are security
# properties, so only -Djava.security.properties=<file> reaches them).
rm -rf java && mkdir java
quiet javac -d java "$here/JssePeer.java"
cat > java/interop.security <<'EOF'
jdk.tls.disabledAlgorithms=
jdk.tls.legacyAlgorithms=
jdk.certpath.disabledAlgorithms=
jdk.security.legacyAlgorithms=
EOF

# Our programs read key databases made through libtrvkeys' C interface
# (TRV_KEYS_LIB names the library; without it, as under --peers-only,
# none is made): <id>.kdb trusts the CA and holds the identity as its
# default key; client.kdb trusts the CA alone.  The private keys go in as
# PKCS #8 under the database password (PBE with MD5 and DES, which needs
# OpenSSL's legacy provider).
make_keydbs() {
  [ -n "${TRV_KEYS_LIB:-}" ] || return 0
  quiet openssl x509 -in ca.pem -outform DER -out ca.der
  for id in server export; do
    quiet openssl x509 -in "$id.pem" -outform DER -out "$id.der"
    quiet openssl pkcs8 -topk8 -v1 PBE-MD5-DES -provider legacy -provider default -in "$id-key.pem" \
      -outform DER -out "$id.epki" -passout "pass:$pw"
    quiet /usr/bin/python3 "$here/make-keydb.py" "$TRV_KEYS_LIB" "$id.kdb" "$pw" ca.der "$id" "$id.der" "$id.epki"
    rm -f "$id.epki"
  done
  quiet /usr/bin/python3 "$here/make-keydb.py" "$TRV_KEYS_LIB" client.kdb "$pw" ca.der
}
make_keydbs

rm -f ca.cnf
