#!/bin/sh
# Makes ../src/keyring/trvkmkeyringplaceholders.cpp: the three public keys a
# written key ring carries where the format expects its built-in
# authorities.  Each is a fresh RSA key whose private half is thrown away
# at once, under a subject naming its role; they belong to no real
# authority.  Run once; the output is committed.
set -eu
cd "$(dirname "$0")"
/usr/bin/python3 - > ../src/keyring/trvkmkeyringplaceholders.cpp <<'PY'
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509 import Name, NameAttribute
from cryptography.x509.oid import NameOID

roles = ["Test Certification Authority",
         "Low Assurance Certification Authority",
         "Persona Certification Authority"]

def array(name, data):
    lines = []
    for i in range(0, len(data), 12):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 12]) + ",")
    return "const unsigned char %s[%d] = {\n%s\n};\n" % (name, len(data), "\n".join(lines))

print("// Made by trvkmlib/data/make-keyring-placeholders.sh; do not edit.")
print("// Placeholder public keys of no real authority: the private halves")
print("// were discarded when they were made.")
print('#include "trvkmkeyring.h"')
print()
print("namespace {")
print()
for i, role in enumerate(roles):
    subject = Name([NameAttribute(NameOID.ORGANIZATION_NAME, "Key-ring placeholder, no real authority"),
                    NameAttribute(NameOID.COMMON_NAME, role)]).public_bytes()
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    spki = key.public_key().public_bytes(serialization.Encoding.DER,
                                         serialization.PublicFormat.SubjectPublicKeyInfo)
    del key
    print(array("kSubject%d" % i, subject))
    print(array("kPublicKey%d" % i, spki))
print("const WEBDB_BuiltInPublicKey kKeys[] = {")
for i, role in enumerate(roles):
    print('    {"%s", kSubject%d, sizeof kSubject%d, kPublicKey%d, sizeof kPublicKey%d},' % (role, i, i, i, i))
print("};")
print()
print("}  // namespace")
print()
print("const WEBDB_BuiltInPublicKey* WEBDB_GetBuiltInPublicKeys(unsigned int* count)")
print("{")
print("    if (count != nullptr)")
print("        *count = sizeof kKeys / sizeof kKeys[0];")
print("    return kKeys;")
print("}")
PY
