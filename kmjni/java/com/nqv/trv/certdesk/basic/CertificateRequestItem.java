package com.nqv.trv.certdesk.basic;

/** A PKCS #10 certificate request taken apart by the bridge. */
public class CertificateRequestItem {
    public final short keySize;
    public final DNItem subject;
    public final BERObject subjectPublicKeyInfo;
    public final BERObject attributes;
    public final byte[] signature;
    public final BERObject signatureAlgorithm;
    public final String signatureAlgorithmOID;
    public final String signatureAlgorithmName;
    public final byte[] der;
    public final byte[] requestInfo;

    public CertificateRequestItem(short keySize, DNItem subject, BERObject subjectPublicKeyInfo, BERObject attributes,
                                  byte[] signature, BERObject signatureAlgorithm, String signatureAlgorithmOID,
                                  String signatureAlgorithmName, byte[] der, byte[] requestInfo) {
        this.keySize = keySize;
        this.subject = subject;
        this.subjectPublicKeyInfo = subjectPublicKeyInfo;
        this.attributes = attributes;
        this.signature = signature;
        this.signatureAlgorithm = signatureAlgorithm;
        this.signatureAlgorithmOID = signatureAlgorithmOID;
        this.signatureAlgorithmName = signatureAlgorithmName;
        this.der = der;
        this.requestInfo = requestInfo;
    }
}
