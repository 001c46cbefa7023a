// The engine's MD5 and SHA-1 digest objects for a test, made over the
// software provider (no key context) and deleted with the test.
#ifndef TESTS_TRVSSL_DIGESTOBJECTS_H
#define TESTS_TRVSSL_DIGESTOBJECTS_H

#include "sslmd.h"
#include "trvkrydigestalgorithm.h"

#include <gtest/gtest.h>

struct DigestObjects {
    DigestObjects() : md5(MD_CreateContext(nullptr, SSL_MD_MD5)), sha1(MD_CreateContext(nullptr, SSL_MD_SHA1))
    {
        EXPECT_NE(md5, nullptr);
        EXPECT_NE(sha1, nullptr);
    }
    ~DigestObjects()
    {
        MD_DestroyContext(&md5);
        MD_DestroyContext(&sha1);
    }
    DigestObjects(const DigestObjects&) = delete;
    DigestObjects& operator=(const DigestObjects&) = delete;

    TRVKRYDigestAlgorithm* of(int type) { return type == SSL_MD_MD5 ? md5 : sha1; }

    TRVKRYDigestAlgorithm* md5;
    TRVKRYDigestAlgorithm* sha1;
};

#endif
