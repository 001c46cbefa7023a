/*
 * Defines the destructor and root identity of TRVDataSource, nothing more.
 */
#include "trvdatasource.h"

TRVDataSource::~TRVDataSource() {}

TRV_DEFINE_ROOT_IDENTITY(TRVDataSource, "TRVDataSource")
