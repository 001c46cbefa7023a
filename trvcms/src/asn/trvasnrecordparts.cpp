// The small exported parts of the key-database records; their destructors
// are the key functions that place the virtual tables in this library.
#include "trvasnlabelstring.h"
#include "trvasnuserfields.h"

TRVASNUserField::~TRVASNUserField() {}

TRVASNUserFields::~TRVASNUserFields() {}

TRVASNLabelString::~TRVASNLabelString() {}
