package com.nqv.trv.certdesk.basic;

import java.util.ArrayList;
import java.util.List;

/** A distinguished name: the fields the bridge reads, its optional fields and DER. */
public class DNItem {
    public String cn;
    public String ou;
    public String o;
    public String l;
    public String s;
    public String pc;
    public String c;
    private final String extra;
    private final byte[] der;
    private final List<String> optionalFields = new ArrayList<>();

    public DNItem(String cn, String ou, String o, String l, String s, String pc, String c, String extra, byte[] der) {
        this.cn = cn;
        this.ou = ou;
        this.o = o;
        this.l = l;
        this.s = s;
        this.pc = pc;
        this.c = c;
        this.extra = extra;
        this.der = der;
    }

    public void addOptionalField(String field) {
        optionalFields.add(field);
    }

    public List<String> getOptionalFields() {
        return optionalFields;
    }

    public String getExtra() {
        return extra;
    }

    public byte[] getDer() {
        return der;
    }
}
