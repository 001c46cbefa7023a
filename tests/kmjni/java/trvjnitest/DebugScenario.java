package trvjnitest;

import com.nqv.trv.certdesk.basic.CMSKeyDatabase;
import com.nqv.trv.certdesk.basic.KeyItem;
import com.nqv.trv.certdesk.basic.PrivateKeyInfoItem;

/** Natives that take passwords, run by DebugTests in a virtual machine of its own. */
final class DebugScenario {
    private DebugScenario() {
    }

    static final String[] PASSWORDS = {Fixture.PASSWORD, "New-Pass-9182", "Pfx-Pass-5613", "Key-Pass-3307",
                                       "Kyr-Pass-7719"};

    static void scenario() throws Exception {
        try (Fixture f = new Fixture()) {
            final CMSKeyDatabase db = f.db;
            final String path = f.newDatabase("debug");
            f.selfSigned(path, "debug key", true);
            Check.equal(Fixture.OK, db.c_CreateNewCertRequest(path, PASSWORDS[0], "debug request", 1024,
                    Fixture.subject("debug request"), f.file("debug.req"), true), "request");
            final KeyItem key = db.c_GetKeyItemByLabel(path, PASSWORDS[0], "debug key", false);
            db.c_GetKeyItemByLabel(path, PASSWORDS[0], "debug request", true);
            db.c_BuildKeyLabelList(path, PASSWORDS[0]);
            final byte[] epki = key.privateKey.getDer();
            final PrivateKeyInfoItem pki = db.c_DecryptPrivateKey(epki.length, epki, PASSWORDS[0]);
            db.c_EncryptPrivateKey(pki.getDer().length, pki.getDer(), PASSWORDS[3]);
            final byte[] cert = key.certificates[0].der;
            db.c_CheckCertAsRenewal(path, PASSWORDS[0], cert.length, cert);
            db.c_ExportToPFXFile(path, PASSWORDS[0], f.file("debug.p12"), PASSWORDS[2], new String[] {"debug key", "second label"});
            Check.isTrue(db.c_ChangeKeyDbPwd(path, PASSWORDS[0], PASSWORDS[1], 0), "password change");
            Check.isTrue(db.c_StashKeyDbPwd(path, PASSWORDS[1]), "stash");
            Check.equal(Fixture.OK, db.c_Kdb2Kyr(path, PASSWORDS[1], f.file("debug.kyr"), PASSWORDS[4]), "key ring");
            final byte[] chain = Fixture.chain(cert);
            db.c_ValidateCertificateChain(path, PASSWORDS[1], chain, chain.length);
        }
    }
}
