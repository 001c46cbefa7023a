#!/bin/sh
# Name fixtures, made by openssl:
#   dn-bmp.der    a Name {C=US (PrintableString), CN=Jo (BMPString)}
#                 (openssl asn1parse -genconf)
#   dn-cert.der   a certificate of key.pem whose subject has every field
#                 of a DN item, two OUs in one RDN and an e-mail address
set -eu
cd "$(dirname "$0")"
conf=$(mktemp)
trap 'rm -f "$conf"' EXIT
cat > "$conf" <<'CONF'
asn1 = SEQUENCE:name
[name]
c = SET:c
cn = SET:cn
[c]
attr = SEQUENCE:cattr
[cattr]
type = OID:countryName
value = PRINTABLESTRING:US
[cn]
attr = SEQUENCE:cnattr
[cnattr]
type = OID:commonName
value = BMPSTRING:Jo
CONF
openssl asn1parse -genconf "$conf" -noout -out dn-bmp.der
openssl req -x509 -new -key key.pem -days 3650 -multivalue-rdn \
    -subj "/C=US/ST=Texas/L=Austin/postalCode=78701/O=Acme Inc/OU=One+OU=Two/CN=Jo Doe/emailAddress=jo@example.com" \
    -outform DER -out dn-cert.der
