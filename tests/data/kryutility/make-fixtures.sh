#!/bin/bash
# Makes the crypto-toolbox fixtures of this folder with the openssl command.
# Run once by hand; the outputs are committed and the tests only read them.
# Keys are made once and kept, so a later run signs with the same keys; the
# salts of the encrypted PKCS #8 files are fresh on every run.
#
#   usage: ./make-fixtures.sh          (from any directory)
set -euo pipefail
export LC_ALL=C TZ=UTC

out=$(cd "$(dirname "$0")" && pwd)
cd "$out"
# DES, RC2, RC4 and the PKCS #5 v1.5 PBEs live in openssl's legacy provider.
providers=(-provider legacy -provider default)
password=toolbox-secret

# RSA keys of the sizes the size rule rounds, one DSA key (with the 160-bit
# q the software provider takes); the bit counts as openssl prints them.
: > key-bits.txt
for bits in 512 1023 1024 2048; do
  [ -f rsa-$bits.pem ] || openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out rsa-$bits.pem 2>/dev/null
  openssl pkcs8 -topk8 -nocrypt -in rsa-$bits.pem -outform DER -out rsa-$bits.p8
  openssl pkey -in rsa-$bits.pem -pubout -outform DER -out rsa-$bits.spki
  echo "rsa-$bits $(openssl pkey -in rsa-$bits.pem -noout -text | sed -n '1s/.*(\([0-9]*\) bit.*/\1/p')" >> key-bits.txt
done
if [ ! -f dsa-1024.pem ]; then
  openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160 \
    -out dsa-params.pem 2>/dev/null
  openssl genpkey -paramfile dsa-params.pem -out dsa-1024.pem 2>/dev/null
  rm -f dsa-params.pem
fi
openssl pkcs8 -topk8 -nocrypt -in dsa-1024.pem -outform DER -out dsa-1024.p8
openssl pkey -in dsa-1024.pem -pubout -outform DER -out dsa-1024.spki
echo "dsa-1024 $(openssl pkey -in dsa-1024.pem -noout -text | sed -n '1s/.*(\([0-9]*\) bit.*/\1/p')" >> key-bits.txt

# Signatures over a fixed text with the 1024-bit RSA key.
printf 'The toolbox signs what openssl signs.\n' > signed.txt
for md in sha1 md5; do
  openssl dgst -$md -sign rsa-1024.pem -out signed.$md.sig signed.txt
done

# Certificates: self-signed with SHA-1, MD5 and SHA-256; a CA and a leaf it
# issued with SHA-1.
for md in sha1 md5 sha256; do
  openssl req -x509 -$md -key rsa-1024.pem -subj "/CN=Self signed $md" -days 7300 -set_serial 1 \
    -outform DER -out self-$md.der
done
openssl req -x509 -sha1 -key rsa-2048.pem -subj "/CN=Toolbox CA" -days 7300 -set_serial 2 -out ca.pem
openssl req -new -sha1 -key rsa-1024.pem -subj "/CN=Toolbox leaf" -out leaf.csr
openssl x509 -req -sha1 -in leaf.csr -CA ca.pem -CAkey rsa-2048.pem -set_serial 3 -days 7300 \
  -outform DER -out leaf.der 2>/dev/null
openssl x509 -in ca.pem -outform DER -out ca.der
rm -f leaf.csr ca.pem

# DSA as openssl and CAs write it (the X9.57 identifiers): a self-signed
# SHA-1 certificate of the 1024-bit key, and a key of 2048 bits with a
# 224-bit q with its own, which FIPS 186-2 does not allow.
openssl req -x509 -sha1 -key dsa-1024.pem -subj "/C=US/O=TRV Tests/CN=DSA CA" -days 7300 -set_serial 4 \
  -outform DER -out self-dsa.der
if [ ! -f dsa-2048-224.pem ]; then
  openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:224 \
    -out dsa-params.pem 2>/dev/null
  openssl genpkey -paramfile dsa-params.pem -out dsa-2048-224.pem 2>/dev/null
  rm -f dsa-params.pem
fi
openssl pkcs8 -topk8 -nocrypt -in dsa-2048-224.pem -outform DER -out dsa-2048-224.p8
openssl req -x509 -sha1 -key dsa-2048-224.pem -subj "/CN=DSA q224" -days 7300 -set_serial 5 \
  -outform DER -out self-dsa-q224.der

# Private keys encrypted by openssl with PKCS #5 v1.5 PBE.
echo "$password" > password.txt
openssl pkcs8 -topk8 "${providers[@]}" -v1 PBE-SHA1-DES -iter 2048 -in rsa-1024.pem -passout pass:$password \
  -outform DER -out rsa-1024.sha1des-2048.epki
openssl pkcs8 -topk8 "${providers[@]}" -v1 PBE-MD5-DES -iter 5 -in rsa-1024.pem -passout pass:$password \
  -outform DER -out rsa-1024.md5des-5.epki

# One vector a family of the toolbox's operations: published digests, HMACs
# and Base64, and the ciphers as openssl enc computes them.
enc() {  # cipher key plain-hex [iv]
  local iv=()
  [ $# -gt 3 ] && iv=(-iv "$4")
  printf '%s' "$3" | xxd -r -p | openssl enc "${providers[@]}" -"$1" -K "$2" "${iv[@]}" -nosalt | xxd -p | tr -d '\n'
}
plain=4e6f77206973207468652074696d6520666f7220616c6c20
{
  echo "# Made by make-fixtures.sh: family, key, iv, data and the expected output."
  echo "# Digests: RFC 1319 (MD2), RFC 1321 (MD5), FIPS 180 (SHA-1) of \"abc\"."
  printf 'family = MD2\ndata = "abc"\nout = da853b0d3f88d99b30283a69e6ded6bb\n\n'
  printf 'family = MD5\ndata = "abc"\nout = 900150983cd24fb0d6963f7d28e17f72\n\n'
  printf 'family = SHA1\ndata = "abc"\nout = a9993e364706816aba3e25717850c26c9cd0d89d\n\n'
  echo "# HMAC: RFC 2202 test case 2."
  printf 'family = HMAC-MD5\nkey = "Jefe"\ndata = "what do ya want for nothing?"\nout = 750c783e6ab0b503eaa86e310a5db738\n\n'
  printf 'family = HMAC-SHA1\nkey = "Jefe"\ndata = "what do ya want for nothing?"\nout = effcdf6ae5eb2fa2d27416d5f184df9c259a7c79\n\n'
  echo "# Ciphers (padded CBC and RC4): openssl enc."
  k1=0123456789abcdef k2=23456789abcdef01 k3=456789abcdef0123 iv=1234567890abcdef
  printf 'family = DES\nkey = %s\niv = %s\ndata = %s\nout = %s\n\n' $k1 $iv $plain "$(enc des-cbc $k1 $plain $iv)"
  printf 'family = DES2KEY\nkey = %s\niv = %s\ndata = %s\nout = %s\n\n' $k1$k2 $iv $plain "$(enc des-ede-cbc $k1$k2 $plain $iv)"
  printf 'family = DES3KEY\nkey = %s\niv = %s\ndata = %s\nout = %s\n\n' $k1$k2$k3 $iv $plain "$(enc des-ede3-cbc $k1$k2$k3 $plain $iv)"
  printf 'family = RC2\nkey = %s\niv = %s\ndata = %s\nout = %s\n\n' $k1$k2 $iv $plain "$(enc rc2-cbc $k1$k2 $plain $iv)"
  printf 'family = RC4\nkey = %s\ndata = %s\nout = %s\n\n' $k1$k2 $plain "$(enc rc4 $k1$k2 $plain)"
  echo "# Base64: RFC 4648 section 10."
  printf 'family = BASE64\ndata = "foobar"\nout = "Zm9vYmFy"\n'
} > family.vec
