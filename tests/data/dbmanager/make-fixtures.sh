#!/bin/sh
# Certificates, requests and CRLs made by openssl, wrapped into key, request
# and CRL records by make-records.py.  Run from this directory; the outputs
# (*.der) are committed.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/ca.cnf" <<CNF
[ ca ]
default_ca = own
[ own ]
dir = $work
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
crlnumber = $work/crlnumber
default_md = sha256
default_days = 3650
default_crl_days = 30
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
[ big ]
basicConstraints = CA:FALSE
nsComment = $(head -c 5000 /dev/zero | tr '\0' 'x')
CNF
: > "$work/index.txt"
echo 1000 > "$work/serial"
echo 01 > "$work/crlnumber"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -subj "/CN=Store Test CA" -days 3650 \
  -outform DER -out ca.der 2>/dev/null
openssl x509 -inform DER -in ca.der -out "$work/ca.pem"
sign() {  # name subject [extensions]
  openssl req -new -newkey rsa:2048 -nodes -keyout "$work/$1.key" -subj "$2" -out "$work/$1.csr" 2>/dev/null
  openssl ca -batch -config "$work/ca.cnf" -cert "$work/ca.pem" -keyfile "$work/ca.key" -in "$work/$1.csr" \
    -out "$work/$1.pem" ${3:+-extensions $3} 2>/dev/null
  openssl x509 -in "$work/$1.pem" -outform DER -out "$1.der"
}
sign leaf1 "/CN=Twin"
sign leaf2 "/CN=Twin"
sign leaf3 "/CN=Other"
sign big "/CN=Big" big
# Two pending requests with their keys as encrypted PKCS #8.
for n in 1 2; do
  openssl req -new -newkey rsa:2048 -nodes -keyout "$work/req$n.key" -subj "/CN=Request $n" -outform DER \
    -out "req$n.der" 2>/dev/null
  openssl pkcs8 -topk8 -in "$work/req$n.key" -v2 aes-128-cbc -passout pass:secret -outform DER -out "req$n-key.der"
done
# Two CRLs of the one issuer: before and after a revocation.
openssl ca -config "$work/ca.cnf" -cert "$work/ca.pem" -keyfile "$work/ca.key" -gencrl -out "$work/crl1.pem" 2>/dev/null
openssl ca -config "$work/ca.cnf" -cert "$work/ca.pem" -keyfile "$work/ca.key" -revoke "$work/leaf3.pem" 2>/dev/null
openssl ca -config "$work/ca.cnf" -cert "$work/ca.pem" -keyfile "$work/ca.key" -gencrl -out "$work/crl2.pem" 2>/dev/null
openssl crl -in "$work/crl1.pem" -outform DER -out crl1.der
openssl crl -in "$work/crl2.pem" -outform DER -out crl2.der
python3 make-records.py
rm -f req1-key.der req2-key.der
python3 make-tables.py
