package trvjnitest;

import com.nqv.trv.certdesk.basic.CertificateItem;
import com.nqv.trv.certdesk.basic.DNItem;
import com.nqv.trv.certdesk.basic.KeyItem;
import java.util.Arrays;
import java.util.List;

/** The exported converters on records made in C (ConverterProbe). */
final class ConverterTests {
    private ConverterTests() {
    }

    static void testCertificateListChoosesTheConstructorPerItem() throws Exception {
        try (Fixture f = new Fixture()) {
            f.openssl("req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "k.pem", "-subj", "/CN=Probe",
                    "-days", "1", "-outform", "DER", "-out", "c.der");
            final byte[] der = f.read("c.der");
            final CertificateItem[] items = ConverterProbe.certificateList(der);
            Check.equal(3, items.length, "items in list order");
            Check.isTrue(!items[0].full && items[1].full && !items[2].full, "DER alone, taken apart, DER alone");
            for (CertificateItem item : items) {
                Check.equal(der, item.der, "each item's DER");
            }
            final CertificateItem full = items[1];
            Check.equal("0a", full.serialNumber, "serial");
            Check.equal(List.of((short) 3, (short) 1024), List.of(full.version, full.keySize), "version, key size");
            Check.equal(List.of(4294967295L, 2000000000L), List.of(full.effectTime, full.expireTime), "validity");
            Check.equal(List.of("Probe Issuer", "Probe Subject"), List.of(full.issuer.cn, full.subject.cn), "names");
            Check.equal(null, full.extensions, "extensions are not converted");
            Check.equal("sha1WithRSAEncryption", full.signatureAlgorithmName, "algorithm");
            f.openssl("x509", "-inform", "DER", "-in", "c.der", "-noout");
            Check.isTrue(full.tbsCertificate.length > 0
                    && Arrays.equals(full.tbsCertificate, Arrays.copyOfRange(der, 4, 4 + full.tbsCertificate.length)),
                    "the to-be-signed part leads the certificate's contents");
        }
    }

    static void testNamesBothWays() {
        final DNItem made = ConverterProbe.nameWithOptionalFields();
        Check.equal(List.of("E=probe@example.com", "SERIALNUMBER=42"), made.getOptionalFields(), "optional fields");
        Check.equal(Arrays.asList("Probe", null, "US"), Arrays.asList(made.cn, made.ou, made.c), "fields");
        Check.equal(null, made.getExtra(), "the eighth text");
        final DNItem java = new DNItem("Jo", null, "Acme", "Town", "State", "123", "US", null, null);
        Check.equal(Arrays.asList("Jo", null, "Acme", "Town", "State", "123", "US"),
                Arrays.asList(ConverterProbe.nameFields(java)), "record fields");
    }

    static void testKeyWithoutKeyAndCertificate() {
        final KeyItem key = ConverterProbe.bareKey();
        Check.equal(Arrays.asList("bare", (short) 7, (short) 512, true, false),
                Arrays.asList(key.label, key.recordId, key.keySize, key.trusted, key.isDefault), "fields");
        Check.isTrue(key.privateKey == null && key.certificates == null && key.der == null, "nothing else");
    }

    static void testByteCopies() {
        Check.equal(-1, ConverterProbe.copyLength(new byte[10], 9), "10 bytes, 9 expected");
        Check.equal(-1, ConverterProbe.copyLength(new byte[10], 0), "0 expected");
        Check.equal(-1, ConverterProbe.copyLength(null, 3), "no array");
        Check.equal(10, ConverterProbe.copyLength(new byte[10], 10), "10 bytes, 10 expected");
        Check.equal(null, ConverterProbe.berObject(new byte[] {5}, 0), "a BERObject of no bytes");
        Check.equal(new byte[] {5}, ConverterProbe.berObject(new byte[] {5}, 1).getData(), "a BERObject of one");
    }
}
