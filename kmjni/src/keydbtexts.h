// KeyDbTexts: the texts most natives start with, in their argument order:
// the key database's file name (shown in the debug output), its password
// (never shown) and, for the natives that work on one key, its label.
#ifndef KEYDBTEXTS_H
#define KEYDBTEXTS_H

#include "javatext.h"

struct KeyDbTexts {
    // wantLabel: the native takes a label, which must then be present.
    KeyDbTexts(JNIEnv* env, jstring fileName, jstring secret, jstring keyLabel = nullptr, bool wantLabel = false)
        : file(env, fileName, "cKeyDbFileName"), password(env, secret),
          label(env, keyLabel, wantLabel ? "cKeyLabel" : nullptr), complete(file && password && (!wantLabel || label))
    {
    }

    const JavaText file;
    const JavaSecret password;
    const JavaText label;
    // Every text the native needs is there.
    const bool complete;
};

#endif
