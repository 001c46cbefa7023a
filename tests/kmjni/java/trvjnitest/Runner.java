package trvjnitest;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/** Runs one test, "Class.method": a static method of this package; a throw fails it. */
public final class Runner {
    public static void main(String[] args) throws Throwable {
        final int dot = args[0].indexOf('.');
        final Class<?> tests = Class.forName("trvjnitest." + args[0].substring(0, dot));
        final Method test = tests.getDeclaredMethod(args[0].substring(dot + 1));
        try {
            test.invoke(null);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
        System.out.println("passed " + args[0]);
    }
}
