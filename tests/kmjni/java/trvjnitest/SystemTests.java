package trvjnitest;

import com.nqv.trv.certdesk.basic.CMSKeyDatabaseException;
import com.nqv.trv.certdesk.basic.KMSystem;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** The start-up natives and the names of the key-management codes. */
final class SystemTests {
    private SystemTests() {
    }

    static void testKeyManagementLibraryIsLoaded() {
        Check.isTrue(new KMSystem().c_IsUSSharedLibraryLoaded(), "c_IsUSSharedLibraryLoaded");
    }

    // Runs in a working directory of its own, where the trace file goes; its
    // records are written out later, at the latest when the process ends.
    static void testInitStartsTheTraceOnlyWhenAsked() throws Exception {
        final Path trace = Paths.get("jnitrace");
        Files.deleteIfExists(trace);
        final KMSystem system = new KMSystem();
        Check.equal(0, system.c_TRVKMInit(false), "c_TRVKMInit(false)");
        Check.isTrue(!Files.exists(trace), "no trace without asking");
        Check.equal(0, system.c_TRVKMInit(true), "c_TRVKMInit(true)");
        Check.isTrue(Files.isRegularFile(trace), "the trace goes to jnitrace");
    }

    /** The codes' names in the order trvkm.h declares them, code 1 first. */
    private static List<String> declaredNames() throws Exception {
        final String header = new String(Files.readAllBytes(Paths.get(System.getProperty("trvjni.header"))));
        final Matcher m = Pattern.compile("^\\s+(TRVKM_ERR_\\w+)", Pattern.MULTILINE).matcher(header);
        final List<String> names = new ArrayList<>();
        while (m.find()) {
            names.add(m.group(1));
        }
        return names;
    }

    static void testEveryCodeNameReachesJavaInOrder() throws Exception {
        CMSKeyDatabaseException.getNames().clear();
        Check.isTrue(CMSKeyDatabaseException.c_BuildErrCodeNameTable(), "c_BuildErrCodeNameTable");
        final List<String> expected = declaredNames();
        Check.equal(124, expected.size(), "codes declared by trvkm.h");
        final Map<Integer, String> names = CMSKeyDatabaseException.getNames();
        Check.equal(expected, new ArrayList<>(names.values()), "names in code order");
        Check.equal(124, names.keySet().stream().mapToInt(Integer::intValue).max().getAsInt(), "last code");
        Check.equal("TRVKM_ERR_NULL_PARAMETER", names.get(58), "code 58");
    }

    static void testFalseAtCodeFiveStopsTheWalk() {
        CMSKeyDatabaseException.getNames().clear();
        CMSKeyDatabaseException.refuseCode = 5;
        Check.isTrue(!CMSKeyDatabaseException.c_BuildErrCodeNameTable(), "the table answers false");
        Check.equal(List.of(1, 2, 3, 4), new ArrayList<>(CMSKeyDatabaseException.getNames().keySet()),
                "codes registered before the refusal");
    }
}
