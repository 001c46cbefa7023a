#!/bin/bash
# Makes the X.509, PKCS and CMS test fixtures of this folder with the openssl
# command. Run once by hand; the outputs are committed and the tests only read
# them. Keys, serial numbers and dates are fixed, so a second run rewrites the
# same bytes, except the random salt of key-pkcs8-enc.der and, when the
# faketime command is missing, the signing time of cms-signed.der.
#
#   usage: ./make-fixtures.sh          (from any directory)
set -euo pipefail
export LC_ALL=C TZ=UTC

out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# RSA keys: made once, then kept (committed) so that every later run signs
# with the same keys.
for k in ca leaf; do
  [ -f "$out/$k-key.pem" ] || openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$out/$k-key.pem"
done
cp "$out/ca-key.pem" "$out/leaf-key.pem" .

cat > ca.cnf <<'CNF'
[ca]
default_ca = testca
[testca]
dir = .
database = index.txt
new_certs_dir = newcerts
serial = serial
crlnumber = crlnumber
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
preserve = yes
crl_extensions = crl_ext
[anything]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = optional
emailAddress = optional
postalCode = optional
[req]
distinguished_name = dn
string_mask = utf8only
utf8 = yes
prompt = no
[dn]
CN = unused
[v3_ca]
basicConstraints = critical, CA:TRUE, pathlen:1
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[v3_leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth, emailProtection, 2.16.840.1.113730.4.1
subjectAltName = @alt
authorityKeyIdentifier = keyid:always, issuer:always
subjectKeyIdentifier = hash
certificatePolicies = @pol
crlDistributionPoints = URI:http://crl.example.com/ca.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/
[v3_plain]
subjectKeyIdentifier = hash
[alt]
email.1 = Alice.Smith@Example.COM
DNS.1 = www.example.com
DNS.2 = *.Example.ORG
URI.1 = HTTPS://www.example.com/Path?q=1
IP.1 = 192.0.2.1
IP.2 = 2001:db8::1
RID.1 = 1.2.3.4.5
dirName.1 = alt_dir
[alt_dir]
C = DE
O = Example Directory
CN = Directory Entry
[pol]
policyIdentifier = 1.3.6.1.4.1.55555.1.1
CPS.1 = "https://www.example.com/cps"
userNotice.1 = @notice
userNotice.2 = @notice_utf8
[notice]
explicitText = "Test notice for the fixtures"
organization = "Example Policy Office"
noticeNumbers = 1, 2
[notice_utf8]
explicitText = "UTF8:Hinweis für Prüfer"
[crl_ext]
authorityKeyIdentifier = keyid:always
[req_ca]
distinguished_name = dn
string_mask = pkix
utf8 = yes
prompt = no
[req_attrs]
distinguished_name = dn_req
attributes = attrs
req_extensions = req_ext
string_mask = utf8only
utf8 = yes
prompt = no
[dn_req]
C = DE
O = Example Requests
CN = request.example.com
[attrs]
challengePassword = fixture-challenge
unstructuredName = Example unstructured name
[req_ext]
subjectAltName = DNS:request.example.com, email:req@example.com
keyUsage = digitalSignature
[req_plain]
distinguished_name = dn_req
string_mask = utf8only
utf8 = yes
prompt = no
CNF

mkdir newcerts
: > index.txt
echo 1000 > crlnumber
cfg=(-config ca.cnf -batch -notext -utf8 -preserveDN)

# sign <serial-hex> <request> <output> <start> <end> <ext-section|-> [extra ca options]
sign() {
  local serial=$1 csr=$2 cert=$3 start=$4 end=$5 ext=$6
  shift 6
  echo "$serial" > serial
  local extopt=()
  [ "$ext" = - ] || extopt=(-extensions "$ext")
  openssl ca "${cfg[@]}" -in "$csr" -out "$cert.pem" -startdate "$start" -enddate "$end" "${extopt[@]}" "$@"
}
newreq() {  # newreq <key> <subject> <output> [req options]
  local key=$1 subj=$2 csr=$3
  shift 3
  openssl req -config ca.cnf -new -key "$key" -subj "$subj" -utf8 -out "$csr" "$@"
}

# Root CA, self-signed; its notAfter lies after 2049, so it is a GeneralizedTime.
# Its name is in PrintableStrings, as in most deployed roots; the others use UTF8String.
newreq ca-key.pem "/C=DE/O=Example Trust/OU=Fixture CA/CN=Example Root CA" ca.csr -section req_ca
sign 01 ca.csr ca 20240101000000Z 20510101000000Z v3_ca -selfsign -keyfile ca-key.pem

# End-entity v3 certificate with the extensions of RFC 5280 the toolkit handles.
# The serial has its top bit set, so its INTEGER carries a leading zero byte.
newreq leaf-key.pem "/C=DE/ST=Berlin/L=Berlin/O=Müller & Söhne GmbH/OU=Web/CN=www.example.com/emailAddress=webmaster@example.com" leaf.csr
sign 00C0FFEE0123456789ABCDEF leaf.csr v3 20240601120000Z 20260601120000Z v3_leaf -cert ca.pem -keyfile ca-key.pem

# Version 1 certificate: no extensions at all.
newreq leaf-key.pem "/C=US/O=Example Legacy/CN=v1.example.com" v1.csr
sign 0F v1.csr v1 20240102030405Z 20340102030405Z - -cert ca.pem -keyfile ca-key.pem

# The two old signature algorithms.
newreq leaf-key.pem "/C=US/O=Example Legacy/CN=md5.example.com" md5.csr
sign 10 md5.csr md5 20240201000000Z 20340201000000Z v3_plain -cert ca.pem -keyfile ca-key.pem -md md5
newreq leaf-key.pem "/C=US/O=Example Legacy/CN=sha1.example.com" sha1.csr
sign 11 sha1.csr sha1 20240301000000Z 20340301000000Z v3_plain -cert ca.pem -keyfile ca-key.pem -md sha1

# CRL: four revoked entries written straight into the CA database so their
# dates and reasons are fixed. Entries with a reason carry entry extensions
# (reasonCode; invalidityDate for key compromise; holdInstructionCode for a hold).
printf 'R\t340102030405Z\t240701000000Z\t0F\tunknown\t/CN=v1.example.com\n' > index.txt
printf 'R\t340201000000Z\t240702000000Z,keyTime,20240630120000Z\t10\tunknown\t/CN=md5.example.com\n' >> index.txt
printf 'R\t340301000000Z\t240703000000Z,superseded\t11\tunknown\t/CN=sha1.example.com\n' >> index.txt
printf 'R\t340301000000Z\t240704000000Z,holdInstruction,holdInstructionReject\t12\tunknown\t/CN=held.example.com\n' >> index.txt
printf 'V\t260601120000Z\t\t00C0FFEE0123456789ABCDEF\tunknown\t/CN=www.example.com\n' >> index.txt
openssl ca -config ca.cnf -gencrl -cert ca.pem -keyfile ca-key.pem -crl_lastupdate 20240801000000Z -crl_nextupdate 20240901000000Z -out crl.pem

# PKCS #10 requests, with attributes and without (the latter carries A0 00).
openssl req -config ca.cnf -section req_attrs -new -key leaf-key.pem -out req-attrs.pem
openssl req -config ca.cnf -section req_plain -new -key leaf-key.pem -out req-noattrs.pem

# Keys: PKCS #8 plain and PBE-encrypted, PKCS #1 private, both public forms.
openssl pkcs8 -topk8 -nocrypt -in leaf-key.pem -outform DER -out "$out/key-pkcs8.der"
openssl pkcs8 -provider legacy -provider default -topk8 -v1 PBE-MD5-DES -passout pass:fixture -in leaf-key.pem -outform DER -out "$out/key-pkcs8-enc.der"
openssl rsa -in leaf-key.pem -traditional -outform DER -out "$out/key-rsa.der" 2>/dev/null
openssl rsa -in leaf-key.pem -pubout -outform DER -out "$out/pub-spki.der" 2>/dev/null
openssl rsa -in leaf-key.pem -RSAPublicKey_out -outform DER -out "$out/pub-rsa.der" 2>/dev/null
openssl pkey -in leaf-key.pem -text -noout > "$out/key.txt"

# Signed public key and challenge (Netscape SPKAC), base64 in the command's output.
openssl spkac -key leaf-key.pem -challenge fixture-challenge | sed 's/^SPKAC=//' | openssl base64 -d -A > "$out/spkac.der"
openssl spkac -in <(openssl spkac -key leaf-key.pem -challenge fixture-challenge) > "$out/spkac.txt"

for c in ca v3 v1 md5 sha1; do
  openssl x509 -in $c.pem -outform DER -out "$out/$c.der"
  openssl x509 -in $c.pem -noout -text > "$out/$c.txt"
  openssl x509 -in $c.pem -noout -subject -nameopt RFC2253 > "$out/$c.rfc2253"
  cp $c.pem "$out/$c.pem"
done
openssl crl -in crl.pem -outform DER -out "$out/crl.der"
openssl crl -in crl.pem -noout -text > "$out/crl.txt"
for r in req-attrs req-noattrs; do
  openssl req -in $r.pem -outform DER -out "$out/$r.der"
  openssl req -in $r.pem -noout -text > "$out/$r.txt"
done

# For the record and CMS types: degenerate PKCS #7 signed data holding two
# certificates or one CRL, and a CMS signature with signed attributes.
openssl crl2pkcs7 -nocrl -certfile ca.pem -certfile v3.pem -outform DER -out "$out/p7-certs.der"
openssl crl2pkcs7 -in crl.pem -outform DER -out "$out/p7-crl.der"
printf 'Content signed for the CMS fixtures.\n' > "$out/cms-content.txt"
cms_sign=(openssl cms -sign -binary -nodetach -md sha256 -in "$out/cms-content.txt" -signer v3.pem -inkey leaf-key.pem -certfile ca.pem -outform DER -out "$out/cms-signed.der")
if command -v faketime >/dev/null; then faketime -f '2024-08-15 10:00:00' "${cms_sign[@]}"; else "${cms_sign[@]}"; fi
openssl cms -cmsout -print -inform DER -in "$out/cms-signed.der" > "$out/cms-signed.txt"

# Values the tests compare field by field, printed by openssl itself (dates
# as ISO 8601, names as RFC 2253, extension lines as in the -text printout).
# text_after <file> <heading>: the line after a -text heading, trimmed.
text_after() { awk -v h="$2" 'f { sub(/^ +/, ""); print; exit } index($0, h) { f = 1 }' "$1"; }
{
  for c in ca v3 v1 md5 sha1; do
    openssl x509 -in $c.pem -noout -serial -startdate -enddate -dateopt iso_8601 -nameopt RFC2253 -subject -issuer | sed "s/^/$c./"
    openssl x509 -in $c.pem -noout -text > text
    printf '%s.version=%s\n' $c "$(sed -n 's/^ *Version: \([0-9]\).*/\1/p' text)"
    printf '%s.sigalg=%s\n' $c "$(sed -n 's/^ *Signature Algorithm: //p' text | head -1)"
    printf '%s.extensions=%s\n' $c "$(grep -c -E '^ {12}[^ ].*: ?(critical)?$' text || true)"
    printf '%s.critical=%s\n' $c "$(grep -c -E '^ {12}[^ ].*: critical$' text || true)"
    ski=$(text_after text 'X509v3 Subject Key Identifier:')
    [ -z "$ski" ] || printf '%s.ski=%s\n' $c "$ski"
    san=$(text_after text 'X509v3 Subject Alternative Name:')
    [ -z "$san" ] || printf '%s.san=%s\n' $c "$san"
  done
  openssl crl -in crl.pem -noout -lastupdate -nextupdate -dateopt iso_8601 -crlnumber -nameopt RFC2253 -issuer | sed 's/^/crl./'
  # One line per entry: serial, revocation date, number of entry extensions.
  openssl crl -in crl.pem -noout -text -dateopt iso_8601 | awk '
    function flush() { if (serial != "") print "crl.revoked=" serial " " date " " n }
    /^    Serial Number: / { flush(); serial = $3; n = 0 }
    /Revocation Date: / { sub(/^ *Revocation Date: /, ""); date = $0 }
    /^            [^ ].*: *$/ { if (serial != "") n++ }
    /^    Signature Algorithm/ { flush(); serial = "" }' |
  while read -r key mon day time year zone n; do
    printf '%s %s %s\n' "$key" "$(date -u -d "$mon $day $time $year $zone" '+%F_%TZ')" "$n"
  done
  for r in req-attrs req-noattrs; do
    openssl req -in $r.pem -noout -nameopt RFC2253 -subject | sed "s/^subject=/$r.subject=/"
  done
  printf 'spkac.challenge=%s\n' "$(sed -n 's/^ *Challenge String: //p' "$out/spkac.txt")"
} > "$out/expected.txt"
rm -f text

# The named OIDs of the toolkit with their DER as openssl writes it.
oids=(
  AuthorityKeyIdentifier 2.5.29.35  SubjectKeyIdentifier 2.5.29.14  KeyUsage 2.5.29.15
  PrivateKeyUsagePeriod 2.5.29.16  SubjectAlternativeName 2.5.29.17  IssuerAlternativeName 2.5.29.18
  BasicConstraints 2.5.29.19  CRLDistributionPoints 2.5.29.31  ExtendedKeyUsage 2.5.29.37
  IssuingDistributionPoint 2.5.29.28  CertificatePolicies 2.5.29.32  PolicyMappings 2.5.29.33
  NameConstraints 2.5.29.30  PolicyConstraints 2.5.29.36  AuthorityInfoAccess 1.3.6.1.5.5.7.1.1
  SubjectDirectoryAttributes 2.5.29.9  CRLNumber 2.5.29.20  DeltaCRLIndicator 2.5.29.27
  CommonName 2.5.4.3  CountryName 2.5.4.6  LocalityName 2.5.4.7  StateOrProvinceName 2.5.4.8
  OrganizationName 2.5.4.10  OrganizationUnitName 2.5.4.11  PostalCode 2.5.4.17
  EmailAddress 1.2.840.113549.1.9.1  RSA 1.2.840.113549.1.1.1  DSA 1.3.14.3.2.12
  MD2WithRSASignature 1.2.840.113549.1.1.2  MD5WithRSASignature 1.2.840.113549.1.1.4
  SHA1WithRSASignature 1.2.840.113549.1.1.5  SHA1WithDSASignature 1.2.840.10040.4.3
  PBEWithMD2AndDESCBC 1.2.840.113549.1.5.1  PBEWithMD5AndDESCBC 1.2.840.113549.1.5.3
  PBEWithSHA1AndDESCBC 1.2.840.113549.1.5.10  PBEWithSHA1And40BitRC2 1.2.840.113549.1.12.5.1.5
  PBEWithSHA1And128BitRC2 1.2.840.113549.1.12.5.1.4  PBEWithSHA1And40BitRC4 1.2.840.113549.1.12.5.1.2
  PBEWithSHA1And128BitRC4 1.2.840.113549.1.12.5.1.1  PBEWithSHA1And3DESCBC 1.2.840.113549.1.12.5.1.3
  MD5DigestAlgorithm 1.2.840.113549.2.5  SHA1DigestAlgorithm 1.3.14.3.2.26
  SSLStepUpApproval 2.16.840.1.113730.4.1  PKCS7SignedDataID 1.2.840.113549.1.7.2
)
{
  echo "# type name dotted-oid DER (openssl asn1parse -genstr OID:<dotted-oid>)"
  for ((i = 0; i < ${#oids[@]}; i += 2)); do
    openssl asn1parse -genstr "OID:${oids[i+1]}" -noout -out oid.der
    printf '%d %s %s %s\n' $((i / 2 + 1)) "${oids[i]}" "${oids[i+1]}" "$(od -An -tx1 -v oid.der | tr -d ' \n')"
  done
} > "$out/named-oids.txt"

echo "fixtures written to $out"
