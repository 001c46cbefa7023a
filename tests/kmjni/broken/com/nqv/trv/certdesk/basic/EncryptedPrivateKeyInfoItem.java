package com.nqv.trv.certdesk.basic;

/** A stub without the byte[] constructor, for the bridge's failure path. */
public class EncryptedPrivateKeyInfoItem {
    public EncryptedPrivateKeyInfoItem(String der) {
    }
}
