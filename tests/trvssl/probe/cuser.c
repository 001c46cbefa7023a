/* A C host of the secure-socket interface: the public header alone, an
 * environment opened, configured, read back and closed. */
#include "trvssl.h"

#include <stdio.h>
#include <string.h>

/* Each check compares two ints, prints a line on a mismatch and lets the run continue, so the exit
   status is 0 only when no mismatch was counted. */
static int failures = 0;

static void expect(const char* what, int got, int wanted)
{
    if (got != wanted) {
        printf("%s: %d, wanted %d\n", what, got, wanted);
        ++failures;
    }
}

int main(void)
{
    trv_environment_handle environment = NULL;
    const char* text = NULL;
    int length = -1;
    TRV_ENUM_VALUE value = 0;

    expect("open", trv_environment_open(&environment), TRV_OK);
    expect("keyring file", trv_attribute_set_buffer(environment, TRV_KEYRING_FILE, "key.kdb", 0), TRV_OK);
    expect("get v3 specs", trv_attribute_get_buffer(environment, TRV_V3_CIPHER_SPECS, &text, &length), TRV_OK);
    /* The null test comes first because strcmp must not be given NULL; a text still NULL gives 0
       here and counts as a mismatch. */
    expect("v3 specs", text != NULL && strcmp(text, "6264030609020100") == 0, 1);
    /* The 16 characters of the string above, without its terminating NUL. */
    expect("v3 length", length, 16);
    expect("tls", trv_attribute_get_enum(environment, TRV_PROTOCOL_TLSV1, &value), TRV_OK);
    expect("tls value", value, TRV_PROTOCOL_TLSV1_DISABLED);
    expect("id width", (int)sizeof(TRV_BUFFER_ATTRIBUTE_ID), 1);
    expect("text", strcmp(trv_strerror(TRV_INVALID_STATE), "TRV_INVALID_STATE"), 0);
    expect("close", trv_environment_close(&environment), TRV_OK);
    /* Close takes the handle's address, so it can reset the caller's variable. */
    expect("closed", environment == NULL, 1);
    return failures == 0 ? 0 : 1;
}
