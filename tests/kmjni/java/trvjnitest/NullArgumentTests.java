package trvjnitest;

import com.nqv.trv.certdesk.basic.CMSKeyDatabase;
import com.nqv.trv.certdesk.basic.DNItem;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;

/**
 * Every native of CMSKeyDatabase with a Java null in each place that takes an object:
 * none may reach the virtual machine's string functions (a fatal error under
 * -Xcheck:jni), and a null text gives the native's failure result.
 */
final class NullArgumentTests {
    private NullArgumentTests() {
    }

    private static List<Method> natives() {
        final List<Method> found = new ArrayList<>();
        for (Method m : CMSKeyDatabase.class.getDeclaredMethods()) {
            if (Modifier.isNative(m.getModifiers())) {
                found.add(m);
            }
        }
        Check.equal(32, found.size(), "natives of CMSKeyDatabase");
        return found;
    }

    private static Object usual(Class<?> type, Fixture f) {
        if (type == String.class) {
            return f.file("absent");
        } else if (type == int.class) {
            return 4;
        } else if (type == long.class) {
            return 0L;
        } else if (type == boolean.class) {
            return false;
        } else if (type == byte[].class) {
            return new byte[4];
        } else if (type == DNItem.class) {
            return Fixture.subject("n");
        } else if (type == String[].class) {
            return new String[] {"a"};
        }
        throw new AssertionError("no usual value for " + type);
    }

    private static Object failure(Class<?> result) {
        return result == int.class ? (Object) Fixture.PARAMETER : result == boolean.class ? (Object) false : null;
    }

    // The certificate file of a self-signed certificate is optional.
    private static boolean optional(Method m, int position) {
        return m.getName().equals("c_CreateNewSelfSigedCertificate") && position == 8;
    }

    static void testNullsReachEveryNative() throws Exception {
        try (Fixture f = new Fixture()) {
            int calls = 0;
            for (Method m : natives()) {
                final Class<?>[] types = m.getParameterTypes();
                for (int i = 0; i < types.length; ++i) {
                    if (types[i].isPrimitive()) {
                        continue;
                    }
                    final Object[] args = new Object[types.length];
                    for (int j = 0; j < types.length; ++j) {
                        args[j] = j == i ? null : usual(types[j], f);
                    }
                    final Object result = m.invoke(f.db, args);
                    ++calls;
                    if (types[i] == String.class && !optional(m, i)) {
                        Check.equal(failure(m.getReturnType()), result, m.getName() + " with a null in place " + i);
                    }
                    if (types[i] == String[].class) {
                        args[i] = new String[] {"a", null};
                        Check.equal(Fixture.PARAMETER, m.invoke(f.db, args), m.getName() + " with a null element");
                    }
                }
            }
            Check.isTrue(calls > 90, "calls made: " + calls);
        }
    }
}
