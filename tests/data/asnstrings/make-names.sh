#!/usr/bin/env bash
# Subject names made by the openssl command, as DER:
#   name-jo.der     /C=US/O=Acme/CN=Jo Smith
#   name-multi.der  /C=US/O=Acme/CN=Jo+OU=Sales   (a two-valued RDN)
#   name-amp.der    /C=US/CN=a&b                  (not PrintableString)
# string_mask=default picks PrintableString where it can, else T61String.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[req]\ndistinguished_name=dn\nstring_mask=default\n[dn]\n' >"$work/req.cnf"
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/key.pem" 2>/dev/null

subject() {  # subject text, output file, extra options
  openssl req -x509 -config "$work/req.cnf" -key "$work/key.pem" -days 1 -subj "$1" \
    ${3:-} -outform DER -out "$work/cert.der"
  # TBSCertificate: [version,] serial, signature algorithm, issuer, validity, subject.
  local line
  line=$(openssl asn1parse -inform DER -in "$work/cert.der" |
    awk '/d=2/ && !/cont/ {n++} n==5 {print; exit}')
  local offset header length
  offset=$(echo "$line" | sed -E 's/^ *([0-9]+):.*/\1/')
  header=$(echo "$line" | sed -E 's/.*hl= *([0-9]+).*/\1/')
  length=$(echo "$line" | sed -E 's/.*l= *([0-9]+) cons.*/\1/')
  dd if="$work/cert.der" of="$here/$2" bs=1 skip="$offset" count=$((header + length)) 2>/dev/null
}
subject "/C=US/O=Acme/CN=Jo Smith" name-jo.der
subject "/C=US/O=Acme/CN=Jo+OU=Sales" name-multi.der -multivalue-rdn
subject "/C=US/CN=a&b" name-amp.der
for f in name-jo.der name-multi.der name-amp.der; do
  openssl asn1parse -inform DER -in "$here/$f" -i >"$here/${f%.der}.txt"
done
