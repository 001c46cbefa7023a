#!/usr/bin/python3
"""Re-keys a set of certificates and CRLs so that every signature is
sha1WithRSAEncryption: each distinct public key (RSA, DSA or EC) is mapped
to one fresh RSA key, and every certificate and CRL is signed again by the
new key of the key that signed it (found by verifying the original
signature; a DSA key without parameters takes its issuer's).  Every other
byte is kept; lengths are re-encoded.  A signature that verifies under no
key, or that cannot be checked, is signed and then spoiled, so bad
signatures stay bad and none becomes good unchecked.  A certificate or CRL
whose issuer is not in the set is refused: it is named on stderr and not
written.

    make-pkits.py INDIR OUTDIR

INDIR holds certs/ and crls/ (DER or PEM, any file names); OUTDIR receives
the same tree as DER, and any other top-level files of INDIR are copied.
"""
import base64
import os
import shutil
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, padding, rsa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "valnative"))
from deredit import children, contents, make, oid_der  # noqa: E402

SHA1_RSA = make(0x30, oid_der("1.2.840.113549.1.1.5") + b"\x05\x00")
HASHES = {
    "1.2.840.113549.1.1.4": hashes.MD5, "1.2.840.113549.1.1.5": hashes.SHA1,
    "1.2.840.113549.1.1.11": hashes.SHA256, "1.2.840.113549.1.1.12": hashes.SHA384,
    "1.2.840.113549.1.1.13": hashes.SHA512, "1.2.840.113549.1.1.14": hashes.SHA224,
    "1.2.840.10040.4.3": hashes.SHA1, "1.3.14.3.2.27": hashes.SHA1,
    "2.16.840.1.101.3.4.3.2": hashes.SHA256, "1.2.840.10045.4.1": hashes.SHA1,
    "1.2.840.10045.4.3.2": hashes.SHA256, "1.2.840.10045.4.3.3": hashes.SHA384,
    "1.2.840.10045.4.3.4": hashes.SHA512,
}


def dotted(oid_element):
    body = contents(oid_element)
    arcs = [body[0] // 40, body[0] % 40]
    value = 0
    for b in body[1:]:
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            arcs.append(value)
            value = 0
    return ".".join(str(a) for a in arcs)


def read_der(path):
    data = open(path, "rb").read()
    if data.startswith(b"-----BEGIN"):
        lines = data.decode().split("\n")
        data = base64.b64decode("".join(l for l in lines if l and not l.startswith("-----")))
    return data


class Signed:
    """A certificate or CRL: its signed part's fields and its signature."""

    def __init__(self, name, der, is_cert):
        self.name, self.is_cert = name, is_cert
        self.tbs_der, algorithm, signature = children(contents(der))
        self.fields = children(contents(self.tbs_der))
        self.hash = HASHES.get(dotted(children(contents(algorithm))[0]))
        self.signature = contents(signature)[1:]
        # TBSCertificate: [0] version?, serial, signature, issuer, validity,
        # subject, key...; TBSCertList: version?, signature, issuer, ...
        if is_cert:
            i = 2 if self.fields[0][0] == 0xA0 else 1
        else:
            i = 1 if self.fields[0][0] == 0x02 else 0
        self.sigalg_index = i
        self.issuer = self.fields[i + 1]
        if is_cert:
            self.subject, self.spki = self.fields[i + 3], self.fields[i + 4]

    def key_id(self):
        return contents(children(contents(self.spki))[1])


DSA = "1.2.840.10040.4.1"


def dsa_public_value(spki):
    bits = children(contents(spki))[1]
    return int.from_bytes(contents(contents(bits)[1:]), "big")


def load_key(cert, certs, depth=0):
    """cert's public key; a DSA key without parameters has its issuer's
    (RFC 3279 2.3.2), None when they cannot be found."""
    try:
        return serialization.load_der_public_key(cert.spki)
    except Exception:
        pass
    algorithm = children(contents(children(contents(cert.spki))[0]))[0]
    if dotted(algorithm) != DSA or depth > 8:
        return None
    for issuer in certs:
        if issuer is cert or issuer.subject != cert.issuer:
            continue
        key = load_key(issuer, certs, depth + 1)
        if isinstance(key, dsa.DSAPublicKey) and verifies(key, cert):
            numbers = key.parameters().parameter_numbers()
            return dsa.DSAPublicNumbers(dsa_public_value(cert.spki), numbers).public_key()
    return None


def verifies(key, item):
    if key is None or item.hash is None:
        return False
    try:
        if isinstance(key, rsa.RSAPublicKey):
            key.verify(item.signature, item.tbs_der, padding.PKCS1v15(), item.hash())
        elif isinstance(key, dsa.DSAPublicKey):
            key.verify(item.signature, item.tbs_der, item.hash())
        elif isinstance(key, ec.EllipticCurvePublicKey):
            key.verify(item.signature, item.tbs_der, ec.ECDSA(item.hash()))
        else:
            return False
        return True
    except (InvalidSignature, ValueError):
        return False


def find_signer(item, certs):
    """(signer, published signature good) of a certificate or CRL; signer
    None when no certificate of the set has the item's issuer name."""
    named = [c for c in certs if c.subject == item.issuer]
    others = [c for c in certs if c.subject != item.issuer]
    for c in named + others:
        if verifies(load_key(c, certs), item):
            return c, True
    return (named[0] if named else None), False


def main():
    src, dst = sys.argv[1:3]
    items = []
    for kind, is_cert in (("certs", True), ("crls", False)):
        for f in sorted(os.listdir(os.path.join(src, kind))):
            items.append((kind, f, Signed(f, read_der(os.path.join(src, kind, f)), is_cert)))
    certs = [s for _, _, s in items if s.is_cert]
    new_keys = {}
    for c in certs:
        if c.key_id() not in new_keys:
            new_keys[c.key_id()] = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    for kind in ("certs", "crls"):
        os.makedirs(os.path.join(dst, kind), exist_ok=True)
    for kind, f, item in items:
        signer, good = find_signer(item, certs)
        if signer is None:
            print("refused %s/%s: its issuer is not in the set" % (kind, f), file=sys.stderr)
            continue
        fields = list(item.fields)
        fields[item.sigalg_index] = SHA1_RSA
        if item.is_cert:
            new_public = new_keys[item.key_id()].public_key()
            fields[item.sigalg_index + 4] = new_public.public_bytes(
                serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
        tbs = make(0x30, b"".join(fields))
        signature = bytearray(new_keys[signer.key_id()].sign(tbs, padding.PKCS1v15(), hashes.SHA1()))
        if not good:
            signature[-1] ^= 0x01
        out = make(0x30, tbs + SHA1_RSA + make(0x03, b"\x00" + bytes(signature)))
        with open(os.path.join(dst, kind, f), "wb") as o:
            o.write(out)
    for f in os.listdir(src):
        if os.path.isfile(os.path.join(src, f)):
            shutil.copy(os.path.join(src, f), os.path.join(dst, f))


if __name__ == "__main__":
    main()
