#!/bin/sh
# Makes the key-record vectors and the certificate whose names need escaping with the openssl command (run once; the
# outputs are committed).  Run from this directory.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# flags.vec: record flag value, then the DER openssl writes for the named
# bits it sets (flag 2^n is bit n).  Flags 0 sets no bit; openssl's BITLIST
# cannot express that, so its line (03 01 00) is written by hand.
{
  echo "# flags der"
  echo "0 030100"
  for flags in 1 2 3 4 64 65 96 127; do
    bits=""
    n=0
    while [ $n -le 6 ]; do
      if [ $(( (flags >> n) & 1 )) -eq 1 ]; then bits="$bits${bits:+,}$n"; fi
      n=$((n + 1))
    done
    openssl asn1parse -genstr "FORMAT:BITLIST,BITSTRING:$bits" -out "$tmp/f.der" >/dev/null
    echo "$flags $(xxd -p "$tmp/f.der" | tr -d '\n')"
  done
} > flags.vec

# pkcs11-record.der: object id 01..14, token label "Token1".
cat > "$tmp/p11.cnf" <<'CNF'
asn1 = SEQUENCE:rec
[rec]
id = FORMAT:HEX,OCTETSTRING:0102030405060708090A0B0C0D0E0F1011121314
label = PRINTABLESTRING:Token1
CNF
openssl asn1parse -genconf "$tmp/p11.cnf" -out pkcs11-record.der >/dev/null

# escapes.der: a certificate whose subject values hold every character
# RFC 4514 escapes (a leading '#', leading and trailing spaces, and
# , + " \ < > ; inside), with openssl's RFC 2253 text of it.
openssl req -x509 -new -key ../x509/leaf-key.pem -days 3650 \
  -subj '/C=DE/O=#lead/OU=\ space\ /CN=a,b\+c"d\\e<f>g;h=i' -outform DER -out escapes.der
openssl x509 -inform DER -in escapes.der -noout -subject -nameopt RFC2253 > escapes.rfc2253

# crl-empty.der: a second CRL of the fixture CA, without entries, for the
# signed data with two CRLs that make-records.py writes.
cp ../x509/ca.pem ../x509/ca-key.pem "$tmp/"
(
  cd "$tmp"
  printf '[ca]\ndefault_ca = testca\n[testca]\ndatabase = index.txt\ncrlnumber = crlnumber\ndefault_md = sha256\n' > ca.cnf
  : > index.txt
  echo 1001 > crlnumber
  openssl ca -config ca.cnf -gencrl -cert ca.pem -keyfile ca-key.pem \
    -crl_lastupdate 20240901000000Z -crl_nextupdate 20241001000000Z -out crl.pem 2>/dev/null
)
openssl crl -in "$tmp/crl.pem" -outform DER -out crl-empty.der
python3 make-records.py
