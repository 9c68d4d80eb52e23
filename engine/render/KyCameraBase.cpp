/*
 * Defines the camera base's parentless type record and its destructor.
 */
#include "engine/render/KyCameraBase.h"

#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyCameraBase, nullptr)

KyCameraBase::~KyCameraBase() = default;
