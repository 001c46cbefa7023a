package com.nqv.trv.certdesk.basic;

/** DER bytes handed out by the native bridge. */
public class BERObject {
    private final byte[] data;

    public BERObject(byte[] data) {
        this.data = data;
    }

    public byte[] getData() {
        return data;
    }
}
