#!/bin/sh
# Writes the hand-made table fixtures of the key database store tests.
set -e
cd "$(dirname "$0")"
python3 make-fixtures.py
python3 make-fields.py
for f in *.kdb *.rdb; do python3 tablecheck.py dump "$f" | head -1 | sed "s/^/$f: /"; done
