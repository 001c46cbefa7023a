// The public armour functions: base64 text in memory and in files, and the
// certificates of a PKCS #7 message.
#include "trvkmarmour.h"
#include "trvkmvalidate.h"

// Input comes first and output last here, the reverse of the codec's order. Null or empty input
// gives 0 with *out null and *outLength 0. Otherwise *out is a TRVKM_Malloc block without a
// terminator, so *outLength is what tells where the text ends.
int TRVKM_Base64EncodeBufToBuf(const unsigned char* data, unsigned int length, unsigned char** out,
                               unsigned int* outLength)
{
    return Base64ArmorBufToBuf(out, outLength, data, length);
}

int TRVKM_Base64DecodeBufToBuf(const unsigned char* data, unsigned int length, unsigned char** out,
                               unsigned int* outLength)
{
    return Base64DearmorBufToBuf(out, outLength, data, length);
}

int TRVKM_Base64WriteEncodedBuf(const unsigned char* data, unsigned int length, const char* fileName,
                                unsigned char type)
{
    return Base64WriteArmorBuf(fileName, data, length, type);
}

int TRVKM_Base64DecodeFileToBuf(const char* fileName, unsigned char** out, unsigned int* outLength)
{
    // Any failure of the plain reading leads to the PEM/MIC one, and the caller then gets that
    // second result, not the first code.
    if (Base64DearmorFileToBuf(out, outLength, fileName) == 0)
        return 0;
    return Base64DearmorPEMMICFileToBuf(out, outLength, fileName);
}

int TRVKM_ExtractCertListFromPKCS7Data(const unsigned char* pkcs7Data, unsigned int pkcs7DataLen,
                                       TRVKM_CertItemList** certList)
{
    return KMCMS_ExtractCertListFromPKCS7Data(pkcs7Data, pkcs7DataLen, certList);
}
