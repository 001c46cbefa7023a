#!/bin/sh
# The SHA-1 edition of a certificate test suite (PKITS): every key
# replaced by a fresh RSA key and every signature sha1WithRSAEncryption
# (see make-pkits.py).  Usage: make-pkits.sh INDIR OUTDIR
set -eu
exec /usr/bin/python3 "$(dirname "$0")/make-pkits.py" "$@"
