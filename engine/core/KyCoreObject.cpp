/*
 * Gives the base class its type record, with no parent named.
 */
#include "engine/core/KyCoreObject.h"

#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyCoreObject, nullptr)
