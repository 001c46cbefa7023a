package trvjnitest;

import com.nqv.trv.certdesk.basic.CMSKeyDatabase;
import com.nqv.trv.certdesk.basic.DNItem;
import com.nqv.trv.certdesk.basic.KMSystem;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

/**
 * What the tests share: a scratch directory removed at the end, the key-management
 * library started, key databases, and openssl for the certificates and keys the
 * natives are checked against.
 */
final class Fixture implements AutoCloseable {
    static final String PASSWORD = "Db-Pass-4821";
    static final int OK = 0;
    static final int PARAMETER = 57;
    static final int NULL_PARAMETER = 58;

    final Path dir;
    final CMSKeyDatabase db = new CMSKeyDatabase();

    Fixture() throws IOException {
        dir = Files.createTempDirectory("trvjni");
        Check.equal(OK, new KMSystem().c_TRVKMInit(false), "c_TRVKMInit");
    }

    @Override
    public void close() throws IOException {
        try (Stream<Path> paths = Files.walk(dir)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }

    String file(String name) {
        return dir.resolve(name).toString();
    }

    /** A new key database of the given name, with the built-in roots only. */
    String newDatabase(String name) {
        final String path = file(name + ".kdb");
        Check.equal(OK, db.c_CreateNewKeyDb(path, PASSWORD, 0), "c_CreateNewKeyDb " + name);
        return path;
    }

    static DNItem subject(String cn) {
        return new DNItem(cn, "Bridge Tests", "Example", "Town", "State", "12345", "US", null, null);
    }

    /** A key with its self-signed certificate, stored under the label. */
    void selfSigned(String path, String label, boolean isDefault) {
        Check.equal(OK, db.c_CreateNewSelfSigedCertificate(path, PASSWORD, 2, label, isDefault, 1024,
                subject(label), 365, null, false), "c_CreateNewSelfSigedCertificate " + label);
    }

    /** Runs openssl in the scratch directory; its output, or a failure naming what it wrote. */
    String openssl(String... args) throws IOException, InterruptedException {
        final String[] text = new String[1];
        Check.equal(0, run(text, args), "openssl " + String.join(" ", args) + ": " + text[0]);
        return text[0];
    }

    /** openssl's exit status. */
    int opensslStatus(String... args) throws IOException, InterruptedException {
        return run(new String[1], args);
    }

    private int run(String[] text, String... args) throws IOException, InterruptedException {
        final List<String> command = new ArrayList<>();
        command.add(System.getProperty("trvjni.openssl", "openssl"));
        command.addAll(Arrays.asList(args));
        return run(text, command);
    }

    /** A program's exit status, run in the scratch directory. */
    int run(String... command) throws IOException, InterruptedException {
        return run(new String[1], Arrays.asList(command));
    }

    private int run(String[] text, List<String> command) throws IOException, InterruptedException {
        final Process p = new ProcessBuilder(command).directory(dir.toFile()).redirectErrorStream(true).start();
        text[0] = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        return p.waitFor();
    }

    byte[] read(String name) throws IOException {
        return Files.readAllBytes(dir.resolve(name));
    }

    void write(String name, byte[] bytes) throws IOException {
        Files.write(dir.resolve(name), bytes);
    }

    /** A chain as the key-management library reads one: 3-byte length, DER, target first. */
    static byte[] chain(byte[]... certificates) {
        final ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] c : certificates) {
            out.write(c.length >> 16);
            out.write(c.length >> 8);
            out.write(c.length);
            out.write(c, 0, c.length);
        }
        return out.toByteArray();
    }

    static String hex(byte[] bytes) {
        final StringBuilder s = new StringBuilder();
        for (byte b : bytes) {
            s.append(String.format("%02x", b & 0xff));
        }
        return s.toString();
    }
}
