package com.nqv.trv.certdesk.basic;

/** A certificate: taken apart by the bridge, or its DER alone. */
public class CertificateItem {
    public final boolean full;
    public short version;
    public short keySize;
    public String serialNumber;
    public DNItem issuer;
    public DNItem subject;
    public long effectTime;
    public long expireTime;
    public BERObject subjectPublicKeyInfo;
    public BERObject extensions;
    public byte[] signature;
    public BERObject signatureAlgorithm;
    public String signatureAlgorithmOID;
    public String signatureAlgorithmName;
    public byte[] tbsCertificate;
    public final byte[] der;

    public CertificateItem(short version, short keySize, String serialNumber, DNItem issuer, DNItem subject,
                           long effectTime, long expireTime, BERObject subjectPublicKeyInfo, BERObject extensions,
                           byte[] signature, BERObject signatureAlgorithm, String signatureAlgorithmOID,
                           String signatureAlgorithmName, byte[] tbsCertificate, byte[] der) {
        this.full = true;
        this.version = version;
        this.keySize = keySize;
        this.serialNumber = serialNumber;
        this.issuer = issuer;
        this.subject = subject;
        this.effectTime = effectTime;
        this.expireTime = expireTime;
        this.subjectPublicKeyInfo = subjectPublicKeyInfo;
        this.extensions = extensions;
        this.signature = signature;
        this.signatureAlgorithm = signatureAlgorithm;
        this.signatureAlgorithmOID = signatureAlgorithmOID;
        this.signatureAlgorithmName = signatureAlgorithmName;
        this.tbsCertificate = tbsCertificate;
        this.der = der;
    }

    public CertificateItem(byte[] der) {
        this.full = false;
        this.der = der;
    }
}
