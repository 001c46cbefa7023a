package trvjnitest;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * The debug output of CRDESK_JNI_DEBUG, seen on the standard error stream of a
 * second virtual machine that runs DebugScenario.
 */
final class DebugTests {
    private DebugTests() {
    }

    private static String[] runScenario(String debug) throws IOException, InterruptedException {
        final List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        for (String property : new String[] {"java.library.path", "trvjni.openssl", "trvjni.header", "trvjni.python",
                                                   "trvjni.pbes1"}) {
            command.add("-D" + property + "=" + System.getProperty(property, ""));
        }
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(Runner.class.getName());
        command.add("DebugScenario.scenario");
        final ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().remove("CRDESK_JNI_DEBUG");
        if (debug != null) {
            builder.environment().put("CRDESK_JNI_DEBUG", debug);
        }
        final Path err = Files.createTempFile("trvjni", ".err");
        try {
            final Process p = builder.redirectError(err.toFile()).start();
            final String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            final int status = p.waitFor();
            final String errors = new String(Files.readAllBytes(err), StandardCharsets.UTF_8);
            Check.equal(0, status, "the scenario: " + out + errors);
            Check.isTrue(!(out + errors).contains("WARNING"), "no -Xcheck:jni warning: " + out + errors);
            return new String[] {out, errors};
        } finally {
            Files.deleteIfExists(err);
        }
    }

    static void testNoDebugLineWithoutTheVariable() throws Exception {
        Check.equal("", runScenario(null)[1], "standard error");
    }

    static void testDebugLinesShowNoPassword() throws Exception {
        final String errors = runScenario("1")[1];
        Check.isTrue(errors.startsWith("JNI_DEBUG......Entered KMSystem_c_TRVKMInit().\n"), errors);
        for (String line : errors.split("\n")) {
            Check.isTrue(line.startsWith("JNI_DEBUG......"), "a debug line: " + line);
        }
        for (String password : DebugScenario.PASSWORDS) {
            Check.isTrue(!errors.contains(password), "a password shown: " + password);
        }
        for (String expected : new String[] {"cKeyDbFileName = ", "cKeyLabel = debug key", "exportLabel = debug key",
                                             "c_ChangeKeyDbPwd......", "c_StashKeyDbPwd......", "cKyrFileName = ",
                                             "Check Duplicate CertData = 3082", "KM_GetReqKeyItem gets NON-NULL"}) {
            Check.isTrue(errors.contains("JNI_DEBUG......" + expected), "shows " + expected);
        }
        final int first = errors.indexOf("exportLabel = debug key\n");
        Check.isTrue(first >= 0 && errors.indexOf("exportLabel = second label\n") > first,
                "the export list holds the two labels in array order");
    }
}
