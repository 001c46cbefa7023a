// The concrete containers: their destructors are the key functions that
// place the virtual tables in this library.
#include "trvasnkeyrecordcontainer.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"

TRVASNKeyRecordContainer::~TRVASNKeyRecordContainer() {}

TRVASNKeyPairRecordContainer::~TRVASNKeyPairRecordContainer() {}

TRVASNCRLRecordContainer::~TRVASNCRLRecordContainer() {}

TRVASNCertificateContainer::~TRVASNCertificateContainer() {}

TRVASNCRLContainer::~TRVASNCRLContainer() {}
