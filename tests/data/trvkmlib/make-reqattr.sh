#!/bin/sh
# req-attr.der: a PKCS #10 request of key.pem with a challengePassword
# attribute (openssl req).
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/req.cnf" <<CNF
[ req ]
distinguished_name = dn
attributes = attrs
prompt = no
[ dn ]
CN = attributes
[ attrs ]
challengePassword = not a secret
CNF
openssl req -new -config "$work/req.cnf" -key key.pem -md5 -outform DER -out req-attr.der
