"""Builds one of our key databases for the interop fixtures through
libtrvkeys' C interface:
  make-keydb.py <libtrvkeys.so> <out.kdb> <password> <ca.der> [<id> <cert.der> <key.epki>]
The CA is stored trusted; the identity, when given, is stored with its
private key (PKCS #8, PBE with MD5 and DES under the database password) as
the database's default key."""
import ctypes
import sys


def main(library, out, password, ca_path, identity=None):
    kit = ctypes.CDLL(library)
    handle = ctypes.c_uint()
    ca = open(ca_path, "rb").read()
    steps = [("TRVKM_Init", lambda: kit.TRVKM_Init()),
             ("TRVKM_CreateNewKeyDb",
              lambda: kit.TRVKM_CreateNewKeyDb(out.encode(), password.encode(), 0, ctypes.byref(handle))),
             ("TRVKM_StoreCACert", lambda: kit.TRVKM_StoreCACert(handle, ca, len(ca), b"ca"))]
    if identity:
        label, cert_path, epki_path = identity
        cert = open(cert_path, "rb").read()
        epki = open(epki_path, "rb").read()
        steps.append(("TRVKM_InsertKey", lambda: kit.TRVKM_InsertKey(handle, label.encode(), len(cert), cert,
                                                                    len(epki), epki, 1, 1)))
    steps.append(("TRVKM_CloseKeyDb", lambda: kit.TRVKM_CloseKeyDb(handle)))
    for name, step in steps:
        rc = step()
        if rc != 0:
            sys.exit("make-keydb: %s: %s gave %d" % (out, name, rc))


if __name__ == "__main__":
    if len(sys.argv) not in (5, 8):
        sys.exit(__doc__)
    main(*sys.argv[1:5], identity=sys.argv[5:8] or None)
