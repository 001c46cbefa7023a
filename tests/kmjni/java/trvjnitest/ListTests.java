package trvjnitest;

import com.nqv.trv.certdesk.basic.CertificateItem;
import com.nqv.trv.certdesk.basic.KeyItem;
import java.io.ByteArrayOutputStream;
import java.util.HashSet;
import java.util.Set;

/**
 * Lists longer than the 32 local references a native may hold without asking
 * (-Xcheck:jni warns past them): certificates of a PKCS #7 file and keys found
 * by their public key.
 */
final class ListTests {
    private ListTests() {
    }

    private static Set<String> hexes(Iterable<byte[]> ders) {
        final Set<String> out = new HashSet<>();
        for (byte[] d : ders) {
            out.add(Fixture.hex(d));
        }
        return out;
    }

    /** count self-signed certificates of one key, as PEM files cert0.pem ... and DER files cert0.der ... */
    private static java.util.List<byte[]> certificates(Fixture f, int count) throws Exception {
        f.openssl("genrsa", "-out", "key.pem", "1024");
        final java.util.List<byte[]> ders = new java.util.ArrayList<>();
        for (int i = 0; i < count; ++i) {
            f.openssl("req", "-x509", "-new", "-key", "key.pem", "-sha1", "-days", "30", "-set_serial",
                    String.valueOf(i + 1), "-subj", "/C=US/O=Example/CN=Listed " + i, "-addext",
                    "basicConstraints=critical,CA:TRUE", "-out", "cert" + i + ".pem");
            final String pem = new String(f.read("cert" + i + ".pem"), java.nio.charset.StandardCharsets.US_ASCII);
            final String body = pem.replaceAll("-----[A-Z ]+-----", "");
            ders.add(java.util.Base64.getMimeDecoder().decode(body));
            f.write("cert" + i + ".der", ders.get(i));
        }
        return ders;
    }

    static void testHundredCertificatesOfAPkcs7File() throws Exception {
        try (Fixture f = new Fixture()) {
            final java.util.List<byte[]> ders = certificates(f, 100);
            final ByteArrayOutputStream pem = new ByteArrayOutputStream();
            for (int i = 0; i < ders.size(); ++i) {
                pem.write(f.read("cert" + i + ".pem"));
            }
            f.write("bundle.pem", pem.toByteArray());
            f.openssl("crl2pkcs7", "-nocrl", "-certfile", "bundle.pem", "-outform", "DER", "-out", "bundle.p7b");
            final CertificateItem[] items = f.db.c_ExtractCertFromPKCS7Data(f.file("bundle.p7b"), false);
            Check.equal(100, items.length, "certificates");
            final java.util.List<byte[]> got = new java.util.ArrayList<>();
            for (CertificateItem c : items) {
                got.add(c.der);
            }
            Check.equal(hexes(ders), hexes(got), "the file's certificates");
        }
    }

    static void testFortyKeysOfOnePublicKey() throws Exception {
        try (Fixture f = new Fixture()) {
            final java.util.List<byte[]> ders = certificates(f, 40);
            final String path = f.newDatabase("many");
            for (int i = 0; i < ders.size(); ++i) {
                Check.equal(Fixture.OK, f.db.c_AddCaCert(path, Fixture.PASSWORD, "listed " + i, f.file("cert" + i + ".der"),
                        false), "add certificate " + i);
            }
            f.openssl("pkey", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "spki.der");
            final byte[] spki = f.read("spki.der");
            final KeyItem[] keys = f.db.c_GetKeyItemsByPublicKey(path, Fixture.PASSWORD, spki.length, spki);
            Check.equal(40, keys.length, "keys of the public key");
            final java.util.List<byte[]> got = new java.util.ArrayList<>();
            for (KeyItem k : keys) {
                got.add(k.certificates[0].der);
            }
            Check.equal(hexes(ders), hexes(got), "their certificates");
        }
    }
}
