#!/usr/bin/env bash
# The interop matrix: our example programs against openssl, GnuTLS, NSS,
# JSSE and scapy at every version and suite of scripts/interop/cells.tsv,
# the cells in parallel on free loopback ports.  Prints the matrix; fails
# when a cell that should pass (or be refused) did not, unless
# scripts/interop/known-faults.tsv names it with a fault of ours.
#   scripts/interop-matrix.sh [options] [trvsock-client [trvsock-server]]
#     (default build/bin/trvsock-client and build/bin/trvsock-server)
#   --peers-only   play our side with each cell's stand-in peer instead
#   --only TEXT    run only the cells whose name holds TEXT (e.g. tls1-04)
#   --jobs N       cells at once (default 8)
#   --keep         keep the fixtures and the cells' logs
set -euo pipefail
exec /usr/bin/python3 "$(cd "$(dirname "$0")" && pwd)/interop/matrix.py" "$@"
