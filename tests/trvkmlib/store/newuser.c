/* A first program against trvkm.h alone, as a new user writes it:
 * create a key database in the directory given, look at its files, open
 * it in the ways that fail, call a function of each companion header.
 * Exits 0 when every step gave what it should. */
#include "trvkm.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static int failures = 0;

static void expect(const char* what, int got, int wanted)
{
    if (got != wanted) {
        fprintf(stderr, "%s: %d, expected %d\n", what, got, wanted);
        ++failures;
    }
}

static void expectMode0600(const char* dir, const char* name)
{
    char path[TRVKM_MAX_FILENAME + 1];
    struct stat status;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    if (stat(path, &status) != 0) {
        fprintf(stderr, "%s is missing\n", path);
        ++failures;
        return;
    }
    expect(name, (int)(status.st_mode & 0777), 0600);
}

static int openWith(const char* file, const char* password)
{
    TRVKM_DB_HANDLE handle = 0;
    int rc = TRVKM_OpenKeyDb(file, password, &handle);
    if (rc == 0)
        TRVKM_CloseKeyDb(handle);
    else if (handle != 0)
        expect("handle after a failed open", (int)handle, 0);
    return rc;
}

/* Each companion of trvkm.h, reached through it alone: a name item, a
 * label list, Base64 and whole-file reading. */
static void companions(const char* dir)
{
    char file[TRVKM_MAX_FILENAME + 1];
    TRVKM_DB_HANDLE handle = 0;
    TRVKM_DNItem* name = (TRVKM_DNItem*)TRVKM_Calloc(1, sizeof *name);
    struct TRVKM_LabelList* labels = NULL;
    unsigned char* data = NULL;
    unsigned int length = 0;

    TRVKM_InitDNItem(&name);
    if (name != NULL)
        name->commonName = TRVKM_Strdup("Jo");
    TRVKM_FreeDNItem(name);
    snprintf(file, sizeof file, "%s/companions.kdb", dir);
    expect("companions: create", TRVKM_CreateNewKeyDb(file, "pw", 0, &handle), 0);
    expect("companions: labels", TRVKM_GetKeyDbLabelList(handle, &labels), 0);
    TRVKM_FreeLabelList(labels);
    TRVKM_CloseKeyDb(handle);
    expect("companions: Base64", TRVKM_Base64EncodeBufToBuf((const unsigned char*)"abc", 3, &data, &length), 0);
    expect("companions: Base64 text", length == 4 && memcmp(data, "YWJj", 4) == 0, 1);
    TRVKM_Free(data);
    expect("companions: file", KMUTL_ReadDataFromFile(file, &data, &length), 0);
    expect("companions: file bytes", length > 0, 1);
    TRVKM_Free(data);
    expect("companions: remove", TRVKM_RemoveKeyDb(file), 0);
}

int main(int argc, char** argv)
{
    char keys[TRVKM_MAX_FILENAME + 1];
    char missing[TRVKM_MAX_FILENAME + 1];
    char old[TRVKM_MAX_FILENAME + 1];
    TRVKM_DB_HANDLE handle = 0;
    TRVKM_DB_HANDLE again = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    snprintf(keys, sizeof keys, "%s/keys.kdb", argv[1]);
    snprintf(missing, sizeof missing, "%s/missing.kdb", argv[1]);
    snprintf(old, sizeof old, "%s/old.kdb", argv[1]);

    expect("TRVKM_Init", TRVKM_Init(), 0);
    companions(argv[1]);
    expect("create", TRVKM_CreateNewKeyDb(keys, "pw", 0, &handle), 0);
    expectMode0600(argv[1], "keys.kdb");
    expectMode0600(argv[1], "keys.rdb");
    expectMode0600(argv[1], "keys.crl");
    expect("create again", TRVKM_CreateNewKeyDb(keys, "pw", 0, &again), TRVKM_ERR_DATABASE_ALREADY_EXISTS);
    expect("close", TRVKM_CloseKeyDb(handle), 0);
    expect("close again", TRVKM_CloseKeyDb(handle), 0);
    expect("close no handle", TRVKM_CloseKeyDb(0), TRVKM_ERR_INVALID_DB_HANDLE);

    expect("open", openWith(keys, "pw"), 0);
    expect("open bad", openWith(keys, "bad"), TRVKM_ERR_DATABASE_INVALID_PASSWORD);
    expect("open wrong 9", openWith(keys, "wrongpass"), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);
    expect("open missing", openWith(missing, "pw"), TRVKM_ERR_KEYDB_NOT_EXIST);
    expect("open missing 9", openWith(missing, "ninechars"), TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION);

    expect("create expired", TRVKM_CreateNewKeyDb(old, "pw", (long)time(NULL) - 60, &handle), 0);
    expect("close expired", TRVKM_CloseKeyDb(handle), 0);
    expect("open expired", openWith(old, "pw"), TRVKM_ERR_PASSWORD_EXPIRATION_TIME);

    expect("stash", TRVKM_StashKeyDbPwd(keys, "pw"), 0);
    expect("remove", TRVKM_RemoveKeyDb(keys), 0);
    expect("removed", TRVKM_IsFilePresent(keys), 0);
    return failures == 0 ? 0 : 1;
}
