package trvjnitest;

import com.nqv.trv.certdesk.basic.BERObject;
import com.nqv.trv.certdesk.basic.CertificateItem;
import com.nqv.trv.certdesk.basic.DNItem;
import com.nqv.trv.certdesk.basic.KeyItem;

/**
 * Natives of the tests' own library (probe/), which hand records made in C to the
 * bridge's exported converters, as other native code reuses them.
 */
final class ConverterProbe {
    static {
        System.loadLibrary("trvjniprobe");
    }

    private ConverterProbe() {
    }

    /** A certificate given as DER alone, then the same taken apart, then as DER again. */
    static native CertificateItem[] certificateList(byte[] der);

    /** A name with two of its four optional fields set: the second and the fourth. */
    static native DNItem nameWithOptionalFields();

    /** The seven texts of the record JavaDNItem2CDN makes of the item, null for none. */
    static native String[] nameFields(DNItem item);

    /** A key record without private key and certificate. */
    static native KeyItem bareKey();

    /** The length of JavaByteArrayToUChar's copy, or -1 for no copy. */
    static native int copyLength(byte[] array, int expectedLength);

    static native BERObject berObject(byte[] bytes, int length);
}
