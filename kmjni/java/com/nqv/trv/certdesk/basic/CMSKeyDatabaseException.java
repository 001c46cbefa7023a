package com.nqv.trv.certdesk.basic;

import java.util.LinkedHashMap;
import java.util.Map;

/** A key-management failure by its code; the bridge fills the code names. */
public class CMSKeyDatabaseException extends Exception {
    static {
        System.loadLibrary("trvjni");
    }

    private static final Map<Integer, String> names = new LinkedHashMap<>();
    /** The code whose registration answers false; 0 accepts every code. */
    public static int refuseCode = 0;

    private final int code;

    public CMSKeyDatabaseException(int code) {
        super(names.getOrDefault(code, "code " + code));
        this.code = code;
    }

    public int getCode() {
        return code;
    }

    public static native boolean c_BuildErrCodeNameTable();

    static boolean addCMSErrCode(int code, String name) {
        if (code == refuseCode) {
            return false;
        }
        names.put(code, name);
        return true;
    }

    public static Map<Integer, String> getNames() {
        return names;
    }
}
