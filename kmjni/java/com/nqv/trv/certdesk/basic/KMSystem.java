package com.nqv.trv.certdesk.basic;

/** Start-up of the key-management library behind the bridge. */
public class KMSystem {
    static {
        System.loadLibrary("trvjni");
    }

    public native boolean c_IsUSSharedLibraryLoaded();

    public native int c_TRVKMInit(boolean startTrace);
}
