package trvjnitest;

import com.nqv.trv.certdesk.basic.CMSKeyDatabase;
import com.nqv.trv.certdesk.basic.CertificateItem;
import com.nqv.trv.certdesk.basic.EncryptedPrivateKeyInfoItem;
import com.nqv.trv.certdesk.basic.KeyItem;
import com.nqv.trv.certdesk.basic.PrivateKeyInfoItem;
import java.nio.file.Files;
import java.time.Instant;
import java.util.List;
import java.util.function.Supplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** The key-database natives: their edge cases as one table, and what openssl reads of their output. */
final class NativeTests {
    private NativeTests() {
    }

    private static final String PW = Fixture.PASSWORD;
    // Key-management codes the natives pass on.
    private static final int ALREADY_EXISTS = 9;
    private static final int INVALID_PASSWORD = 16;
    private static final int EXPIRED = 62;
    private static final int UNSUPPORTED_OPTION = 72;
    private static final int FILE_OPEN_TO_READ = 79;
    private static final int INVALID_DN = 108;

    private static final class Row {
        final String name;
        final Object expected;
        final Supplier<Object> actual;

        Row(String name, Object expected, Supplier<Object> actual) {
            this.name = name;
            this.expected = expected;
            this.actual = actual;
        }
    }

    private static String labelOf(KeyItem item) {
        return item == null ? null : item.label + (item.request != null ? " (request)" : "");
    }

    static void testEdgeCases() throws Exception {
        try (Fixture f = new Fixture()) {
            final CMSKeyDatabase db = f.db;
            final String path = f.newDatabase("keys");
            f.selfSigned(path, "alpha", true);
            f.selfSigned(path, "beta", false);
            f.selfSigned(path, "gamma", false);
            Check.equal(Fixture.OK, db.c_CreateNewCertRequest(path, PW, "delta", 1024, Fixture.subject("delta"),
                    f.file("delta.req"), true), "request delta");
            final String missing = f.file("missing.kdb");
            final String longLabel = "L".repeat(300);
            final byte[] before = f.read("keys.kdb");
            final Row[] rows = {
                new Row("OpenWithAWrongPassword", INVALID_PASSWORD, () -> db.c_OpenKeyDb(path, "wrong")),
                new Row("OpenAfterTheWrongPassword", Fixture.OK, () -> db.c_OpenKeyDb(path, PW)),
                new Row("CreateOverAnExistingDatabase", ALREADY_EXISTS, () -> db.c_CreateNewKeyDb(path, PW, 0)),
                new Row("ExistingDatabaseUntouched", true, () -> {
                    try {
                        return java.util.Arrays.equals(before, f.read("keys.kdb"));
                    } catch (java.io.IOException e) {
                        throw new AssertionError(e);
                    }
                }),
                new Row("ExpiryOf1500MillisecondsIsSecondOne", EXPIRED, () -> {
                    db.c_CreateNewKeyDb(f.file("e1.kdb"), PW, 1500);
                    return db.c_OpenKeyDb(f.file("e1.kdb"), PW);
                }),
                new Row("ExpiryOf999MillisecondsIsNone", Fixture.OK, () -> {
                    db.c_CreateNewKeyDb(f.file("e0.kdb"), PW, 999);
                    return db.c_OpenKeyDb(f.file("e0.kdb"), PW);
                }),
                new Row("ExpiryBeyond32BitSeconds", Fixture.PARAMETER,
                    () -> db.c_CreateNewKeyDb(f.file("e2.kdb"), PW, (1L << 31) * 1000)),
                new Row("NewExpiryBelow32BitSeconds", false,
                    () -> db.c_ChangeKeyDbPwd(path, PW, "Other-Pass-1", -(1L << 31) * 1000 - 1000)),
                new Row("PasswordKept", Fixture.OK, () -> db.c_OpenKeyDb(path, PW)),
                new Row("NothingCreatedForABadExpiry", false, () -> Files.exists(f.dir.resolve("e2.kdb"))),
                new Row("MissingLabel", null, () -> labelOf(db.c_GetKeyItemByLabel(path, PW, "nobody", false))),
                new Row("KeyLabelAmongRequests", null, () -> labelOf(db.c_GetKeyItemByLabel(path, PW, "alpha", true))),
                new Row("RequestLabelAmongKeys", null, () -> labelOf(db.c_GetKeyItemByLabel(path, PW, "delta", false))),
                new Row("RequestLabel", "delta (request)",
                    () -> labelOf(db.c_GetKeyItemByLabel(path, PW, "delta", true))),
                new Row("DefaultKey", "alpha", () -> labelOf(db.c_GetDefaultKeyItem(path, PW))),
                new Row("PrivateKeyPresent", true, () -> db.c_IsPrivateKeyPresent(path, PW, "beta")),
                new Row("SelfSignedWithoutSubjectTouchesNoDatabase", INVALID_DN,
                    () -> db.c_CreateNewSelfSigedCertificate(missing, PW, 2, "x", false, 1024, null, 30, null, false)),
                new Row("RequestWithoutSubject", INVALID_DN,
                    () -> db.c_CreateNewCertRequest(missing, PW, "x", 1024, null, f.file("x.req"), true)),
                new Row("IssueWithoutASerialReadsNoRequest", Fixture.PARAMETER,
                    () -> db.c_IssueCertificate(path, PW, "alpha", 2, null, 30, f.file("none.req"), f.file("o.der"),
                        false)),
                new Row("ExportTwoLabelsAnswersAsTheLibrary", UNSUPPORTED_OPTION,
                    () -> db.c_ExportToPFXFile(path, PW, f.file("out.p12"), "Pfx-Pass-1",
                        new String[] {"alpha", "beta"})),
                new Row("ExportWritesNoFile", false, () -> Files.exists(f.dir.resolve("out.p12"))),
                new Row("ImportAnswersAsTheLibrary", UNSUPPORTED_OPTION,
                    () -> db.c_ImportFromPFXFile(path, PW, f.file("out.p12"), "Pfx-Pass-1")),
                new Row("ExportWithoutLabels", Fixture.PARAMETER,
                    () -> db.c_ExportToPFXFile(path, PW, f.file("out.p12"), "Pfx-Pass-1", null)),
                new Row("ReceiveAMissingRawFile", FILE_OPEN_TO_READ,
                    () -> db.c_ReceiveCert(path, PW, f.file("none.der"), false, false)),
                new Row("KeysByAnEmptyPublicKeyOpenNothing", null,
                    () -> db.c_GetKeyItemsByPublicKey(missing, PW, 0, new byte[0])),
                new Row("DecryptNothing", null, () -> db.c_DecryptPrivateKey(0, new byte[0], "pw")),
                new Row("EncryptALongerArray", null, () -> db.c_EncryptPrivateKey(9, new byte[10], "pw")),
                new Row("ValidateALongerArray", false, () -> db.c_ValidateCertificateChain(path, PW, new byte[10], 9)),
                new Row("InsertAbsentCertificateBytes", Fixture.NULL_PARAMETER,
                    () -> db.c_InsertKey(path, PW, "x", 9, new byte[10], 0, null, false, false)),
                new Row("InsertRequestWithAbsentKeyBytes", Fixture.NULL_PARAMETER,
                    () -> db.c_InsertReqKey(path, PW, "x", 3, new byte[3], 4, new byte[5])),
                new Row("RenewalCheckOfAbsentBytes", false, () -> db.c_CheckCertAsRenewal(path, PW, 4, new byte[3])),
                new Row("RenewAbsentBytes", Fixture.NULL_PARAMETER, () -> db.c_RenewCert(path, PW, 4, new byte[3])),
                new Row("LongLabelStored", Fixture.OK, () -> db.c_CreateNewSelfSigedCertificate(path, PW, 2, longLabel,
                    false, 1024, Fixture.subject("long"), 30, null, false)),
                new Row("LabelLists", Fixture.OK, () -> db.c_BuildKeyLabelList(path, PW)),
                // Behind them come the built-in roots still valid today.
                new Row("KeyLabelsLastRecordFirst", List.of(longLabel, "gamma", "beta", "alpha"),
                    () -> db.getKeyLabels().subList(0, 4)),
                new Row("RequestLabels", List.of("delta"), () -> db.getReqKeyLabels()),
            };
            for (Row row : rows) {
                Check.equal(row.expected, row.actual.get(), row.name);
            }
        }
    }

    static void testSelfSignedBase64ReadsWithOpenssl() throws Exception {
        try (Fixture f = new Fixture()) {
            final String path = f.newDatabase("armour");
            Check.equal(Fixture.OK, f.db.c_CreateNewSelfSigedCertificate(path, PW, 2, "armoured", false, 1024,
                    Fixture.subject("Armoured Key"), 30, f.file("armoured.pem"), true), "self-signed to a file");
            final String subject = f.openssl("x509", "-in", "armoured.pem", "-noout", "-subject", "-nameopt", "RFC2253");
            Check.equal("subject=CN=Armoured Key,OU=Bridge Tests,O=Example,L=Town,ST=State,postalCode=12345,C=US",
                    subject.trim(), "openssl x509 -subject");
        }
    }

    private static String field(String text, String pattern) {
        final Matcher m = Pattern.compile(pattern).matcher(text);
        Check.isTrue(m.find(), "openssl shows " + pattern);
        return m.group(1);
    }

    private static long seconds(String iso8601) {
        return Instant.parse(iso8601.replace(' ', 'T')).getEpochSecond();
    }

    static void testKeyItemAsOpensslShowsIt() throws Exception {
        try (Fixture f = new Fixture()) {
            final String path = f.newDatabase("shown");
            f.selfSigned(path, "shown key", false);
            final KeyItem item = f.db.c_GetKeyItemByLabel(path, PW, "shown key", false);
            Check.equal("shown key", item.label, "label");
            final CertificateItem certificate = item.certificates[0];
            f.write("shown.der", certificate.der);
            final String text = f.openssl("x509", "-inform", "DER", "-in", "shown.der", "-noout", "-serial",
                    "-startdate", "-enddate", "-dateopt", "iso_8601", "-text");
            Check.equal(Integer.parseInt(field(text, "Public-Key: \\((\\d+) bit\\)")), (int) item.keySize, "key size");
            Check.equal(field(text, "serial=([0-9A-F]+)").toLowerCase(), certificate.serialNumber, "serial");
            Check.equal(seconds(field(text, "notBefore=(\\S+ \\S+)")), certificate.effectTime, "validity start");
            Check.equal(seconds(field(text, "notAfter=(\\S+ \\S+)")), certificate.expireTime, "validity end");
            Check.isTrue(certificate.full && item.privateKey != null && !item.isDefault, "a full item with its key");
        }
    }

    static void testPrivateKeysRoundTripWithOpenssl() throws Exception {
        try (Fixture f = new Fixture()) {
            f.openssl("genrsa", "-out", "key.pem", "1024");
            f.openssl("pkcs8", "-topk8", "-nocrypt", "-in", "key.pem", "-outform", "DER", "-out", "pki.der");
            final byte[] pki = f.read("pki.der");
            final EncryptedPrivateKeyInfoItem ours = f.db.c_EncryptPrivateKey(pki.length, pki, "Key-Pass-77");
            f.write("ours.der", ours.getDer());
            Check.equal(0, f.run(System.getProperty("trvjni.python"), System.getProperty("trvjni.pbes1"), "ours.der",
                    "Key-Pass-77", "back.der"), "pycryptodome decrypts what the bridge encrypted");
            Check.equal(pki, f.read("back.der"), "the decrypted key");
            final byte[] encrypted = ours.getDer();
            final PrivateKeyInfoItem back = f.db.c_DecryptPrivateKey(encrypted.length, encrypted, "Key-Pass-77");
            Check.equal(pki, back.getDer(), "the bridge decrypts its own");
            Check.equal(null, f.db.c_DecryptPrivateKey(encrypted.length, encrypted, "Wrong-Pass"), "wrong password");
            f.openssl("pkcs8", "-topk8", "-in", "key.pem", "-v1", "PBE-MD5-DES", "-passout", "pass:Key-Pass-77",
                    "-outform", "DER", "-out", "theirs.der", "-provider", "legacy", "-provider", "default");
            final byte[] theirs = f.read("theirs.der");
            Check.equal(pki, f.db.c_DecryptPrivateKey(theirs.length, theirs, "Key-Pass-77").getDer(),
                    "the bridge decrypts what openssl encrypted");
        }
    }

    static void testChainValidationAsOpensslVerifies() throws Exception {
        try (Fixture f = new Fixture()) {
            final String ca = "basicConstraints=critical,CA:TRUE";
            f.openssl("req", "-x509", "-newkey", "rsa:1024", "-nodes", "-sha1", "-keyout", "root.key", "-subj",
                    "/C=US/O=Example/CN=Bridge Root", "-days", "30", "-addext", ca, "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign", "-out", "root.pem");
            f.openssl("req", "-x509", "-newkey", "rsa:1024", "-nodes", "-sha1", "-keyout", "other.key", "-subj",
                    "/C=US/O=Example/CN=Bridge Root", "-days", "30", "-addext", ca, "-out", "other.pem");
            f.openssl("req", "-new", "-newkey", "rsa:1024", "-nodes", "-keyout", "leaf.key", "-subj",
                    "/C=US/O=Example/CN=Bridge Leaf", "-out", "leaf.csr");
            for (String[] issue : new String[][] {{"root", "leaf"}, {"other", "forged"}}) {
                f.openssl("x509", "-req", "-sha1", "-in", "leaf.csr", "-CA", issue[0] + ".pem", "-CAkey",
                        issue[0] + ".key", "-set_serial", "7", "-days", "20", "-outform", "DER", "-out",
                        issue[1] + ".der");
            }
            f.openssl("x509", "-in", "root.pem", "-outform", "DER", "-out", "root.der");
            Check.equal(0, f.opensslStatus("verify", "-CAfile", "root.pem", "leaf.der"), "openssl verify leaf");
            Check.isTrue(f.opensslStatus("verify", "-CAfile", "root.pem", "forged.der") != 0, "openssl verify forged");
            final String path = f.newDatabase("chains");
            Check.equal(Fixture.OK, f.db.c_AddCaCert(path, PW, "bridge root", f.file("root.der"), false), "add root");
            final byte[] root = f.read("root.der");
            final byte[] good = Fixture.chain(f.read("leaf.der"), root);
            final byte[] forged = Fixture.chain(f.read("forged.der"), root);
            Check.isTrue(f.db.c_ValidateCertificateChain(path, PW, good, good.length), "openssl's chain is valid");
            Check.isTrue(!f.db.c_ValidateCertificateChain(path, PW, forged, forged.length), "a forged leaf is not");
            Check.equal(Fixture.OK, f.db.c_OpenKeyDb(path, PW), "the database was closed again");
        }
    }
}
