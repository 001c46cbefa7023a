/*
 * Defines the destructor and root class identity of the factory interface.
 */
#include "trvkryalgorithmfactory.h"

TRVKRYAlgorithmFactory::~TRVKRYAlgorithmFactory() = default;

TRV_DEFINE_ROOT_IDENTITY(TRVKRYAlgorithmFactory, "TRVKRYAlgorithmFactory")
