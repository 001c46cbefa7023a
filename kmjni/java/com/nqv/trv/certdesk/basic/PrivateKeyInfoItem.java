package com.nqv.trv.certdesk.basic;

/** PKCS #8 DER handed out by the native bridge. */
public class PrivateKeyInfoItem {
    private final byte[] der;

    public PrivateKeyInfoItem(byte[] der) {
        this.der = der;
    }

    public byte[] getDer() {
        return der;
    }
}
