/*
 * Defines the core object's type record, which has no parent.
 */
#include "engine/render/KyCoreObject.h"

#include "engine/render/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyCoreObject, nullptr)
