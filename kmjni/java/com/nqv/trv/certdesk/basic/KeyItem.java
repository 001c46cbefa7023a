package com.nqv.trv.certdesk.basic;

/** A key of a key database: with its certificate chain, or a pending request. */
public class KeyItem {
    public final String label;
    public final short recordId;
    public final short keySize;
    public final EncryptedPrivateKeyInfoItem privateKey;
    public final CertificateItem[] certificates;
    public final CertificateRequestItem request;
    public final BERObject der;
    public final boolean trusted;
    public final boolean isDefault;

    public KeyItem(String label, short recordId, short keySize, EncryptedPrivateKeyInfoItem privateKey,
                   CertificateItem[] certificates, BERObject der, boolean trusted, boolean isDefault) {
        this.label = label;
        this.recordId = recordId;
        this.keySize = keySize;
        this.privateKey = privateKey;
        this.certificates = certificates;
        this.request = null;
        this.der = der;
        this.trusted = trusted;
        this.isDefault = isDefault;
    }

    public KeyItem(String label, short recordId, short keySize, EncryptedPrivateKeyInfoItem privateKey,
                   CertificateRequestItem request, BERObject der) {
        this.label = label;
        this.recordId = recordId;
        this.keySize = keySize;
        this.privateKey = privateKey;
        this.certificates = null;
        this.request = request;
        this.der = der;
        this.trusted = false;
        this.isDefault = false;
    }
}
