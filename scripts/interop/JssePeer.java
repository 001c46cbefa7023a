// The JSSE side of an interop cell, as server or client, at one protocol
// version and one suite:
//   java -Djava.security.properties=<fix>/java/interop.security -cp <fix>/java \
//        JssePeer server|client <ssl3|tls1> <suite code> <port> <fixture folder> [identity]
// The server listens on 127.0.0.1 and sends back whatever each connection
// sends until that connection ends; the client trusts the fixture CA,
// copies its standard input to the connection and what it receives to its
// standard output, and closes the connection at the end of its input.
// With TRV_PEER_CLIENT_AUTH set in the environment the server asks for a
// client certificate and the client answers with the fixture's "client".
import java.io.FileInputStream;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.SocketException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.cert.CertificateFactory;
import java.util.Map;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLServerSocket;
import javax.net.ssl.SSLSocket;
import javax.net.ssl.TrustManagerFactory;

public final class JssePeer {
    private static final Map<String, String> SUITES = Map.of(
        "01", "SSL_RSA_WITH_NULL_MD5",
        "02", "SSL_RSA_WITH_NULL_SHA",
        "03", "SSL_RSA_EXPORT_WITH_RC4_40_MD5",
        "04", "SSL_RSA_WITH_RC4_128_MD5",
        "05", "SSL_RSA_WITH_RC4_128_SHA",
        "08", "SSL_RSA_EXPORT_WITH_DES40_CBC_SHA",
        "09", "SSL_RSA_WITH_DES_CBC_SHA",
        "0A", "SSL_RSA_WITH_3DES_EDE_CBC_SHA");
    private static final Map<String, String> VERSIONS = Map.of("ssl3", "SSLv3", "tls1", "TLSv1");

    private JssePeer() {}

    public static void main(String[] args) throws Exception {
        if (args.length < 5 || !VERSIONS.containsKey(args[1]) || !SUITES.containsKey(args[2].toUpperCase())) {
            System.err.println("usage: JssePeer server|client ssl3|tls1 <suite> <port> <fixtures> [identity]");
            System.exit(2);
        }
        String[] protocols = {VERSIONS.get(args[1])};
        String[] suites = {SUITES.get(args[2].toUpperCase())};
        int port = Integer.parseInt(args[3]);
        Path fixtures = Path.of(args[4]);
        String identity = args.length > 5 ? args[5] : "server";
        char[] password = Files.readString(fixtures.resolve("password")).trim().toCharArray();
        boolean clientAuth = System.getenv("TRV_PEER_CLIENT_AUTH") != null;
        if (args[0].equals("server")) {
            serve(context(fixtures, identity, password), protocols, suites, port, clientAuth);
        } else {
            SSLContext context = context(fixtures, clientAuth ? "client" : null, password);
            System.exit(connect(context, protocols, suites, port));
        }
    }

    private static SSLContext context(Path fixtures, String identity, char[] password) throws Exception {
        KeyManagerFactory keys = null;
        if (identity != null) {
            KeyStore store = KeyStore.getInstance("PKCS12");
            try (InputStream in = new FileInputStream(fixtures.resolve(identity + ".p12").toFile())) {
                store.load(in, password);
            }
            keys = KeyManagerFactory.getInstance(KeyManagerFactory.getDefaultAlgorithm());
            keys.init(store, password);
        }
        KeyStore anchors = KeyStore.getInstance("PKCS12");
        anchors.load(null, null);
        try (InputStream in = new FileInputStream(fixtures.resolve("ca.pem").toFile())) {
            anchors.setCertificateEntry("ca", CertificateFactory.getInstance("X.509").generateCertificate(in));
        }
        TrustManagerFactory trust = TrustManagerFactory.getInstance(TrustManagerFactory.getDefaultAlgorithm());
        trust.init(anchors);
        SSLContext context = SSLContext.getInstance("TLS");
        context.init(keys == null ? null : keys.getKeyManagers(), trust.getTrustManagers(), null);
        return context;
    }

    private static void serve(SSLContext context, String[] protocols, String[] suites, int port,
                              boolean clientAuth) throws Exception {
        try (SSLServerSocket listener = (SSLServerSocket) context.getServerSocketFactory()
                 .createServerSocket(port, 8, InetAddress.getByName("127.0.0.1"))) {
            listener.setEnabledProtocols(protocols);
            listener.setEnabledCipherSuites(suites);
            listener.setWantClientAuth(clientAuth);
            while (true) {
                SSLSocket connection = (SSLSocket) listener.accept();
                Thread echo = new Thread(() -> echo(connection));
                echo.setDaemon(true);
                echo.start();
            }
        }
    }

    private static void echo(SSLSocket connection) {
        try (connection) {
            connection.startHandshake();
            System.err.println("JssePeer: " + connection.getSession().getProtocol() + " "
                + connection.getSession().getCipherSuite());
            copy(connection.getInputStream(), connection.getOutputStream());
        } catch (Exception e) {
            System.err.println("JssePeer: connection failed: " + e);
        }
    }

    private static int connect(SSLContext context, String[] protocols, String[] suites, int port) throws Exception {
        SSLSocket connection = (SSLSocket) context.getSocketFactory().createSocket("127.0.0.1", port);
        connection.setEnabledProtocols(protocols);
        connection.setEnabledCipherSuites(suites);
        try {
            connection.startHandshake();
        } catch (Exception e) {
            System.err.println("JssePeer: handshake failed: " + e);
            connection.close();
            return 1;
        }
        System.err.println("JssePeer: " + connection.getSession().getProtocol() + " "
            + connection.getSession().getCipherSuite());
        Thread input = new Thread(() -> {
            try {
                copy(System.in, connection.getOutputStream());
            } catch (Exception e) {
                System.err.println("JssePeer: sending failed: " + e);
            }
            try {
                connection.close();
            } catch (Exception e) {
                System.err.println("JssePeer: close failed: " + e);
            }
        });
        input.setDaemon(true);
        input.start();
        try {
            copy(connection.getInputStream(), System.out);
        } catch (SocketException e) {
            // The connection was closed at the end of the input.
        }
        return 0;
    }

    private static void copy(InputStream in, OutputStream out) throws Exception {
        byte[] buffer = new byte[16384];
        for (int n; (n = in.read(buffer)) > 0; ) {
            out.write(buffer, 0, n);
            out.flush();
        }
    }
}
