// The exported parts of PKCS #7 signed data; their destructors are the key
// functions that place the virtual tables in this library.
#include "trvasnsigneddatacontentinfo.h"

TRVASNSignedDataContent::~TRVASNSignedDataContent() {}

TRVASNSignedDataContentInfo::~TRVASNSignedDataContentInfo() {}
