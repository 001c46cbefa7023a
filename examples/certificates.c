/*
 * A key database acting as a small certification authority, through the
 * public key-management interface alone:
 *
 *   1. create a key database in the folder given,
 *   2. make a self-signed CA certificate (written to ca.pem),
 *   3. make a certificate request for a second key,
 *   4. issue a certificate for it with the CA's key (server.pem),
 *   5. receive that certificate onto the request's key,
 *   6. validate it through the database, which trusts the CA,
 *   7. read the received key back and show its certificate's subject,
 *   8. decode server.pem and compare it with the issued certificate,
 *
 * printing each step with the code it got (0 is success).  trvkm.h is the
 * one header: the name items, records and armour come with it.
 *
 *   certificates <folder>
 */
#include "trvkm.h"

#include <stdio.h>
#include <string.h>

#define PASSWORD "example password 1"

static int failures = 0;

static int step(const char* what, int code)
{
    printf("%-52s %d\n", what, code);
    if (code != 0)
        ++failures;
    return code;
}

static void path(char* out, size_t size, const char* folder, const char* name)
{
    snprintf(out, size, "%s/%s", folder, name);
}

/* The 3-byte big-endian length and the certificate, as the chain
 * validation takes a chain of one. */
static unsigned int chainOfOne(const unsigned char* cert, unsigned int length, unsigned char* chain,
                               unsigned int size)
{
    if (length + 3 > size)
        return 0;
    chain[0] = (unsigned char)(length >> 16);
    chain[1] = (unsigned char)(length >> 8);
    chain[2] = (unsigned char)length;
    memcpy(chain + 3, cert, length);
    return length + 3;
}

/* The subject of the certificate stored under the label, as the key item
 * hands it out. */
static void showSubject(TRVKM_DB_HANDLE handle, const char* label)
{
    TRVKM_KeyItem* item = NULL;
    if (step("TRVKM_GetKeyItemByLabel \"Example Server\"", TRVKM_GetKeyItemByLabel(handle, label, &item)) != 0)
        return;
    if (item->certItemList != NULL)
        printf("%-52s %s\n", "  subject CN", item->certItemList->certItem->subject->commonName);
    TRVKM_FreeKeyItem(item);
}

/* The DER inside an armoured file, compared with the certificate. */
static void sameAsFile(const unsigned char* cert, unsigned int length, const char* file)
{
    unsigned char* der = NULL;
    unsigned int derLength = 0;
    int same = 0;
    if (step("TRVKM_Base64DecodeFileToBuf server.pem", TRVKM_Base64DecodeFileToBuf(file, &der, &derLength)) != 0)
        return;
    same = derLength == length && memcmp(der, cert, length) == 0;
    printf("%-52s %d\n", "  same as issued", same);
    if (!same)
        ++failures;
    TRVKM_Free(der);
}

int main(int argc, char** argv)
{
    char keyDb[512], caFile[512], serverFile[512];
    char caName[] = "Example CA", serverName[] = "Example Server", org[] = "Example Org", country[] = "US";
    TRVKM_DNItem caSubject, serverSubject;
    TRVKM_DB_HANDLE handle = 0;
    unsigned char *request = NULL, *cert = NULL;
    unsigned int requestLen = 0, certLen = 0;
    unsigned char chain[8192];
    TRVKM_BOOL valid = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    path(keyDb, sizeof keyDb, argv[1], "example.kdb");
    path(caFile, sizeof caFile, argv[1], "ca.pem");
    path(serverFile, sizeof serverFile, argv[1], "server.pem");
    memset(&caSubject, 0, sizeof caSubject);
    caSubject.commonName = caName;
    caSubject.organizationName = org;
    caSubject.countryName = country;
    serverSubject = caSubject;
    serverSubject.commonName = serverName;

    if (step("TRVKM_Init", TRVKM_Init()) != 0)
        return 1;
    if (step("TRVKM_CreateNewKeyDb example.kdb", TRVKM_CreateNewKeyDb(keyDb, PASSWORD, 0, &handle)) != 0)
        return 1;
    /* X.509 version 1 (0), 1024-bit RSA, 365 days, Base64-armoured. */
    step("TRVKM_CreateSelfSignedCert \"Example CA\"",
         TRVKM_CreateSelfSignedCert(handle, "Example CA", 0, 0, 1024, &caSubject, 365, caFile, 1));
    step("TRVKM_CreateNewCertReq \"Example Server\"",
         TRVKM_CreateNewCertReq(handle, "Example Server", 1024, &serverSubject, NULL, &request, &requestLen));
    if (request != NULL)
        step("TRVKM_IssueCert by \"Example CA\", 30 days",
             TRVKM_IssueCert(handle, request, requestLen, "Example CA", 0, NULL, 30, serverFile, 1, &cert, &certLen));
    if (cert != NULL) {
        step("TRVKM_ReceiveCert as the default key", TRVKM_ReceiveCert(handle, cert, certLen, 1));
        step("TRVKM_ValidateCertChain of the received certificate",
             TRVKM_ValidateCertChain(handle, chain, chainOfOne(cert, certLen, chain, sizeof chain), &valid));
        printf("%-52s %d\n", "  valid", valid);
        if (!valid)
            ++failures;
        showSubject(handle, "Example Server");
        sameAsFile(cert, certLen, serverFile);
    }
    TRVKM_Free(request);
    TRVKM_Free(cert);
    step("TRVKM_CloseKeyDb", TRVKM_CloseKeyDb(handle));
    return failures == 0 ? 0 : 1;
}
