package trvjnitest;

import com.nqv.trv.certdesk.basic.CMSKeyDatabase;

/**
 * Run with a stub EncryptedPrivateKeyInfoItem that lacks the constructor the
 * bridge uses: the converter gives null and the virtual machine's
 * NoSuchMethodError reaches the Java caller, with no JNI call after it.
 */
final class BrokenStubTests {
    private BrokenStubTests() {
    }

    static void testMissingConstructorLeavesTheExceptionPending() throws Exception {
        try (Fixture f = new Fixture()) {
            f.openssl("genrsa", "-out", "key.pem", "1024");
            f.openssl("pkcs8", "-topk8", "-nocrypt", "-in", "key.pem", "-outform", "DER", "-out", "pki.der");
            final byte[] pki = f.read("pki.der");
            final String path = f.newDatabase("broken");
            f.selfSigned(path, "key", false);
            final CMSKeyDatabase db = f.db;
            final Runnable[] calls = {() -> db.c_EncryptPrivateKey(pki.length, pki, "Key-Pass-1"),
                                      () -> db.c_GetKeyItemByLabel(path, Fixture.PASSWORD, "key", false)};
            for (Runnable call : calls) {
                try {
                    call.run();
                    throw new AssertionError("no NoSuchMethodError");
                } catch (NoSuchMethodError expected) {
                    Check.isTrue(expected.getMessage().contains("<init>"), expected.getMessage());
                }
            }
            Check.equal(Fixture.OK, db.c_OpenKeyDb(path, Fixture.PASSWORD), "the database was closed");
        }
    }
}
