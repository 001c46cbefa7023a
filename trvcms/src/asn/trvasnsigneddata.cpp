// The exported signed-data records: their destructors are the key
// functions that place the virtual tables in this library.
#include "trvasnsigneddata.h"

TRVASNSignerInfo::~TRVASNSignerInfo() {}

TRVASNSignerInfos::~TRVASNSignerInfos() {}

TRVASNSignedData::~TRVASNSignedData() {}
