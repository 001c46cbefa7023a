#!/bin/sh
# Armour fixtures, made by openssl from key.pem and cert.der:
#   req.der     a certificate request (openssl req -new)
#   req.pem     the same request as openssl armours it ("CERTIFICATE REQUEST")
#   mic.pem     a PEM MIC-ONLY message (RFC 1421) whose originator certificate
#               is cert.der, Base64 by openssl base64; field names in mixed
#               case and blanks, CR LF line ends
set -eu
cd "$(dirname "$0")"
openssl req -new -key key.pem -subj "/C=US/O=Test/CN=trvkm request" -outform DER -out req.der
openssl req -inform DER -in req.der -out req.pem
{
    printf 'Some leading text\r\n'
    printf -- '-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n'
    printf 'proc-type:  4,mic-only\r\n'
    printf 'Content-Domain: RFC822\r\n'
    printf 'Originator-Certificate:\r\n'
    openssl base64 -in cert.der | sed 's/^/ /; s/$/\r/'
    printf 'MIC-Info: RSA-MD5,RSA,\r\n'
    printf ' c2lnbmF0dXJl\r\n'
    printf -- '-----END PRIVACY-ENHANCED MESSAGE-----\r\n'
} > mic.pem
