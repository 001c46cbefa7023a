#!/usr/bin/python3
"""make-pkits.py over a small set, judged by openssl verify: a good
signature stays good, a bad one bad, one that cannot be checked (its
signer's DSA key has no parameters anywhere) is spoiled, and a certificate
whose issuer is not in the set is refused (named on stderr, not written).

    check-make-pkits.py OPENSSL
"""
import datetime
import os
import subprocess
import sys
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, rsa
from cryptography.x509.oid import NameOID

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "valnative"))
from deredit import children, contents, make  # noqa: E402

NOW = datetime.datetime.now(datetime.timezone.utc)


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def cert(subject, issuer, key, signer, serial):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(serial)
               .not_valid_before(NOW - datetime.timedelta(days=1)).not_valid_after(NOW + datetime.timedelta(days=30)))
    if subject == issuer:
        builder = builder.add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
    return builder.sign(signer, hashes.SHA256()).public_bytes(serialization.Encoding.DER)


def without_dsa_parameters(der):
    """The certificate with its DSA key's parameters cut out (its own
    signature then no longer matches, which does not matter here)."""
    tbs, algorithm, signature = children(contents(der))
    fields = children(contents(tbs))
    spki = fields[6]
    key_algorithm, bits = children(contents(spki))
    oid = children(contents(key_algorithm))[0]
    fields[6] = make(0x30, make(0x30, oid) + bits)
    return make(0x30, make(0x30, b"".join(fields)) + algorithm + signature)


def flip_last(der):
    return der[:-1] + bytes([der[-1] ^ 1])


def main():
    openssl = sys.argv[1]
    root_key, other_key, leaf_key = (rsa.generate_private_key(public_exponent=65537, key_size=1024)
                                     for _ in range(3))
    dsa_key = dsa.generate_private_key(key_size=1024)
    leaf = cert("Leaf", "Root", leaf_key, root_key, 2)
    files = {
        "root": cert("Root", "Root", root_key, root_key, 1),
        "leaf": leaf,
        "badsig": flip_last(leaf),
        "orphan": cert("Orphan", "Other", leaf_key, other_key, 3),
        "dsaroot": without_dsa_parameters(cert("DSA Root", "DSA Root", dsa_key, dsa_key, 4)),
        "dsaleaf": cert("DSA Leaf", "DSA Root", leaf_key, dsa_key, 5),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for d in ("in/certs", "in/crls"):
            os.makedirs(os.path.join(tmp, d))
        for n, der in files.items():
            with open(os.path.join(tmp, "in/certs", n + ".crt"), "wb") as f:
                f.write(der)
        run = subprocess.run([sys.executable, os.path.join(here, "make-pkits.py"), os.path.join(tmp, "in"),
                              os.path.join(tmp, "out")], capture_output=True, text=True)
        failures = []
        if run.returncode != 0:
            failures.append("make-pkits.py failed: " + run.stderr)
        if "refused certs/orphan.crt" not in run.stderr or os.path.exists(os.path.join(tmp, "out/certs/orphan.crt")):
            failures.append("the certificate without its issuer was not refused")

        for anchor, target, wanted in (("root", "leaf", True), ("root", "badsig", False),
                                       ("dsaroot", "dsaleaf", False)):
            out = os.path.join(tmp, "out/certs")
            verify = subprocess.run([openssl, "verify", "-trusted", os.path.join(out, anchor + ".crt"),
                                     os.path.join(out, target + ".crt")], capture_output=True, text=True)
            if run.returncode == 0 and (verify.returncode == 0) != wanted:
                failures.append("%s under %s: %s" % (target, anchor, verify.stdout + verify.stderr))
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
