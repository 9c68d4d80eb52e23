#include "engine/render/KyCameraBase.h"

#include "engine/render/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyCameraBase, nullptr)

KyCameraBase::~KyCameraBase() = default;
