#!/usr/bin/env bash
# Records the seeds of fuzz_ssl_client: the first flights of openssl
# s_server and gnutls-serv, on free loopback ports, for a few suites.
set -euo pipefail
cd "$(dirname "$0")"
out=fuzz_ssl_client
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
openssl req -x509 -newkey rsa:1024 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -subj /CN=flights \
    -days 2 2>/dev/null
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() { for _ in $(seq 50); do (echo > "/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }

port=$(free_port)
sleep 60 | openssl s_server -accept "127.0.0.1:$port" -tls1 -cipher 'ALL:NULL-MD5:NULL-SHA:@SECLEVEL=0' \
    -cert "$work/cert.pem" -key "$work/key.pem" > "$work/s_server.log" 2>&1 &
pids+=($!)
wait_port "$port"
for suite in 01 02 0a; do
    /usr/bin/python3 record-flights.py "$port" 1 "$suite" "$out/openssl-tls1-$suite"
done

port=$(free_port)
gnutls-serv -p "$port" --echo --x509certfile "$work/cert.pem" --x509keyfile "$work/key.pem" --priority \
    'NONE:+VERS-TLS1.0:+VERS-SSL3.0:+RSA:+ARCFOUR-128:+3DES-CBC:+NULL:+MD5:+SHA1:+COMP-NULL:+SIGN-ALL:%COMPAT' \
    > "$work/gnutls.log" 2>&1 &
pids+=($!)
wait_port "$port"
for suite in 04 05 0a; do
    /usr/bin/python3 record-flights.py "$port" 1 "$suite" "$out/gnutls-tls1-$suite"
done
/usr/bin/python3 record-flights.py "$port" 0 04 "$out/gnutls-ssl3-04"
