package trvjnitest;

import java.util.Arrays;
import java.util.Objects;

/** The tests' assertions: each throws AssertionError naming what it checked. */
final class Check {
    private Check() {
    }

    static void equal(Object expected, Object actual, String what) {
        final boolean same = expected instanceof byte[] && actual instanceof byte[]
                ? Arrays.equals((byte[]) expected, (byte[]) actual)
                : Objects.equals(expected, actual);
        if (!same) {
            throw new AssertionError(what + ": expected " + show(expected) + ", got " + show(actual));
        }
    }

    static void isTrue(boolean condition, String what) {
        if (!condition) {
            throw new AssertionError(what);
        }
    }

    private static String show(Object value) {
        return value instanceof byte[] ? Fixture.hex((byte[]) value) : String.valueOf(value);
    }
}
